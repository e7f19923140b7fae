#pragma once

#include <array>

namespace sonavex::TessaroConstants {

// The frame lengths for which the synthesizer model is exported, shortest first; an utterance
// runs through the smallest bucket that holds all its frames.
inline constexpr std::array<int, 8> frameBuckets{256, 384, 512, 640, 768, 896, 1024, 2048};

}  // namespace sonavex::TessaroConstants
