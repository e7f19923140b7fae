#pragma once

#include <span>

namespace sonavex::TessaroEdgeFade {

// Fades both edges of a chunk's n samples in place over L samples each: L = n / 2 (integer
// division) below 240 samples, else 120 (5 ms at 24 kHz). Sample j and sample n - 1 - j are
// multiplied by j / L (single precision) for j < L, so the first and the last sample become 0,
// the ramps never overlap, and the middle sample of an odd n below 240 is left as it is. Fewer
// than 2 samples are left alone.
void apply(std::span<float> samples);

}  // namespace sonavex::TessaroEdgeFade
