#pragma once

#include <cstddef>
#include <span>

namespace platform::dsp {

struct MaximumWithIndex {
    float value = 0;
    std::size_t index = 0;
};

// The largest value of the vector and its position; the lowest position wins ties. NaNs
// never win. An empty vector, or one holding only NaNs, gives minus infinity at index 0.
MaximumWithIndex maximumWithIndex(std::span<const float> values);

}  // namespace platform::dsp
