#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sonavex::WeightInterpolation {

// Linear resampling of a per-frame mask from one frame count to another, with half-sample
// centres: output i reads the input at (i + 0.5) × n ÷ m − 0.5, clamped to the input. Built
// once per pair of lengths and applied to any number of masks; a plain value, computed in
// Float.
struct InterpolationCoefficients {
    std::vector<std::int64_t> lowerIndices;
    std::vector<std::int64_t> upperIndices;
    std::vector<float> lowerWeights;
    std::vector<float> upperWeights;
    // The largest upper index: an input must hold more values than this.
    std::int64_t maxUpperIndex = 0;
    std::int64_t outputLength = 0;

    // Both lengths at least 1.
    InterpolationCoefficients(std::int64_t inputLength, std::int64_t outputLength);

    // outputLength values; empty for an empty input. A non-empty input holds more than
    // maxUpperIndex values.
    std::vector<float> interpolate(std::span<const float> input) const;
};

}  // namespace sonavex::WeightInterpolation
