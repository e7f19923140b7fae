#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Puts a window's speaker columns into the order of what earlier windows produced.
namespace sonavex::SortformerSpeakerStitcher {

// For each window speaker, the global speaker it agrees with most over the first `frames` frames
// (frame-major, numSpeakers values a frame): the permutation with the largest summed products
// of probabilities, the earliest enumerated among equals (the identity first). The identity when
// there are no frames or speakers, or too few values.
std::vector<std::int64_t> alignment(std::span<const float> global, std::span<const float> window,
                                    std::int64_t frames, std::int64_t numSpeakers);

}  // namespace sonavex::SortformerSpeakerStitcher
