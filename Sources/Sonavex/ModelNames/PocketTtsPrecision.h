#pragma once

namespace sonavex {

// The weight precision of the Pocket synthesizer's flow-LM step model.
enum class PocketTtsPrecision { fp16, int8 };

}  // namespace sonavex
