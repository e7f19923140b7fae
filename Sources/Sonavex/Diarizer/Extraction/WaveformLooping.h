#pragma once

#include <cstdint>
#include <span>

namespace sonavex {

// How the embedding model's inputs are filled from a clip that may be shorter or longer than
// its window: the audio runs on through the batch rows unpadded, a short clip is repeated to
// fill the first row, and each mask repeats in step with it.

// Repeats the first `prefix` values over the rest of `row` by doubling copies: with c =
// prefix, copies min(size − c, c) values from the start to position c and adds that to c,
// until c reaches the row's size. Nothing happens for an empty prefix or one that fills the
// row already.
void repeatPrefix(std::span<float> row, std::size_t prefix);

// Copies the first min(audio, waveform) samples to the start of the flat waveform (running on
// into the rows after the first when the audio is longer than a row) and, when the clip holds
// at least one sample but less than `rowLength`, repeats it over the first row. The rest of
// the waveform is left as it is.
void fillLoopedWaveform(std::span<const float> audio, std::span<float> waveform,
                        std::int64_t rowLength);

// The mask frames the real audio covers, to the nearest frame: min(F, ⌊(F × n + rowLength ÷ 2)
// ÷ rowLength⌋) for F mask frames and n samples.
std::int64_t validMaskFrames(std::int64_t frames, std::int64_t samples, std::int64_t rowLength);

// Writes the mask's first `validFrames` values to the start of `row` and repeats them over the
// first mask.size() positions, in step with the looped audio. The caller zeroes the row first;
// with no valid frame nothing is written. `row` holds at least as many values as the mask.
void fillLoopedMask(std::span<const float> mask, std::int64_t validFrames, std::span<float> row);

}  // namespace sonavex
