#pragma once

#include <span>

namespace sonavex::PocketTtsSynthesizer {

// Softens the sibilance of synthesized speech at 24 kHz, in place and in single precision: a
// first-order 80 Hz high-pass (from 2 samples on; the first sample is kept), then a high shelf
// of −3 dB at 6 kHz, Q 0.707, as a biquad in transposed direct form II (from 3 samples on). The
// shelf has unity gain at 0 Hz, so a constant input c becomes c, 0, 0, … after the high-pass
// and c times the shelf's impulse response after both.
void deEss(std::span<float> samples);

}  // namespace sonavex::PocketTtsSynthesizer
