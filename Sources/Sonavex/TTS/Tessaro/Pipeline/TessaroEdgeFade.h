#pragma once

#include <cstddef>
#include <span>

#include "Sonavex/TTS/Shared/AudioJoin.h"
#include "Sonavex/TTS/Tessaro/TessaroConstants.h"

namespace sonavex::TessaroEdgeFade {

inline constexpr auto fadeSamples =
    static_cast<std::size_t>(TessaroConstants::sampleRate * TessaroConstants::edgeFadeMs / 1000.0);
static_assert(fadeSamples == 120);

// Fades both edges of a chunk's n samples in place with the shared join's edge fade
// (fadeEdges) over L samples each: L = n / 2 (integer division) below 240 samples, else 120
// (5 ms at 24 kHz). Sample j and sample n - 1 - j are multiplied by j / L (single precision)
// for j < L, so the first and the last sample become 0, the ramps never overlap, and the middle
// sample of an odd n below 240 is left as it is. Fewer than 2 samples are left alone. It runs
// inside the chunk's step, before the samples are clamped, not in the loop's join.
inline void apply(std::span<float> samples) {
    fadeEdges(samples, fadeSamples);
}

}  // namespace sonavex::TessaroEdgeFade
