#pragma once

#include <array>

// One of the Tessaro synthesizer's constants, which TTS/Tessaro/TessaroConstants.h includes with
// the rest: it stands with the model names since the model-name table names a synthesizer file
// for each bucket.
namespace sonavex::TessaroConstants {

// The frame lengths for which the synthesizer model is exported, shortest first; an utterance
// runs through the smallest bucket that holds all its frames.
inline constexpr std::array<int, 8> frameBuckets{256, 384, 512, 640, 768, 896, 1024, 2048};

}  // namespace sonavex::TessaroConstants
