#include "Platform/DSP/VectorSearch.h"

#include <limits>

namespace platform::dsp {

MaximumWithIndex maximumWithIndex(std::span<const float> values) {
    MaximumWithIndex best{-std::numeric_limits<float>::infinity(), 0};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Strictly greater: an equal later value never displaces the earlier one.
        if (values[i] > best.value) {
            best = {values[i], i};
        }
    }
    return best;
}

}  // namespace platform::dsp
