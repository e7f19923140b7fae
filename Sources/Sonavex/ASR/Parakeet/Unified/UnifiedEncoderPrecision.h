#pragma once

namespace sonavex {

// The encoder precision of the unified Parakeet recognizer; it picks the encoder file.
enum class UnifiedEncoderPrecision { int8, fp16 };

}  // namespace sonavex
