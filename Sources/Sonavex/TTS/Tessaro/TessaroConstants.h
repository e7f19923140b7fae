#pragma once

#include "Sonavex/ModelNames/TessaroFrameBuckets.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroVariant.h"

namespace sonavex::TessaroConstants {

// Output samples per second.
inline constexpr int sampleRate = 24000;
// Output samples per acoustic frame.
inline constexpr int hopLength = 256;
// The encoder's fixed token length, and so the most ids one chunk may have.
inline constexpr int encoderTokens = 512;
// The most frames one chunk may last: the largest of the frame buckets (TessaroFrameBuckets.h).
inline constexpr int maxFrames = 2048;

// The latent channels of a variant's synthesizer.
constexpr int interChannels(TessaroVariant variant) {
    return variant == TessaroVariant::nano ? 128 : 192;
}

// The longest phoneme chunk, in user-perceived characters.
inline constexpr int maxPhonemeChunkChars = 240;
// How far the latent strays from the prior mean.
inline constexpr float defaultNoiseScale = 0.667f;
// The neutral speaking rate; larger is faster.
inline constexpr float defaultSpeed = 1.0f;
// The fade at both edges of a chunk: 120 samples at 24 kHz.
inline constexpr double edgeFadeMs = 5.0;

}  // namespace sonavex::TessaroConstants
