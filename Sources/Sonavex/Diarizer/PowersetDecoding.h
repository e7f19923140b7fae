#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sonavex {

// The segmentation model scores each frame over seven powerset classes, each a set of the
// window's three local speakers:
//   0 none, 1 {0}, 2 {1}, 3 {2}, 4 {0, 1}, 5 {0, 2}, 6 {1, 2}.
inline constexpr std::int64_t powersetClassCount = 7;
inline constexpr std::int64_t localSpeakerCount = 3;

// The class a frame's scores choose: the largest score, the lowest class winning ties. A NaN
// score never wins; a frame whose scores are all NaN (or that has none) chooses class 0.
// At most powersetClassCount scores.
std::int64_t winningPowersetClass(std::span<const float> scores);

// 1.0 for each local speaker of the class and 0.0 for the others; `powersetClass` in 0...6.
const std::array<float, localSpeakerCount>& powersetSpeakers(std::int64_t powersetClass);

}  // namespace sonavex
