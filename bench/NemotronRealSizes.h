#pragma once

// The multilingual streaming transducer's real sizes, for benchmarks of its chunk decoding.

#include <cstdint>

namespace bench::nemotron {

constexpr std::int64_t blankId = 13087;
constexpr std::int64_t classes = blankId + 1;
constexpr std::int64_t encoderDim = 1024;
constexpr std::int64_t projectedWidth = 640;
// Encoder frames of one 1.12 s chunk.
constexpr std::int64_t chunkFrames = 14;
constexpr double chunkSeconds = 1.12;

}  // namespace bench::nemotron
