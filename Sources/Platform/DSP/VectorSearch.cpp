#include "Platform/DSP/VectorSearch.h"

#include <climits>
#include <limits>

#include "Platform/DSP/FloatLanes.h"

namespace platform::dsp {

namespace {

using lanes::Float8;
using lanes::Index8;
using lanes::width;

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// Eight running searches, lane j over the values at j, j + 8, j + 16, ...: each keeps its
// largest value and the first position of it, since only a strictly greater value (never a
// NaN) replaces it. The lanes are then merged, the lowest position winning among equal values,
// and the values past the last whole group of eight are searched one by one. The kernel is
// cloned for processors with AVX2, where a group is one instruction instead of two.
[[gnu::target_clones("arch=x86-64-v3", "default")]] MaximumWithIndex searchMaximum(
    const float* values, std::size_t count) {
    const std::size_t whole = count / width * width;
    Float8 best;
    Index8 bestIndex{};
    Index8 index;
    for (std::size_t lane = 0; lane < width; ++lane) {
        best[lane] = minusInfinity;
        index[lane] = static_cast<int>(lane);
    }
    for (std::size_t i = 0; i < whole; i += width) {
        Float8 group;
        lanes::load(group, values + i);
        const Index8 greater = group > best;
        best = greater ? group : best;
        bestIndex = greater ? index : bestIndex;
        index += static_cast<int>(width);
    }
    MaximumWithIndex result{minusInfinity, 0};
    for (std::size_t lane = 0; lane < width; ++lane) {
        const auto position = static_cast<std::size_t>(bestIndex[lane]);
        if (best[lane] > result.value ||
            (best[lane] == result.value && best[lane] > minusInfinity && position < result.index)) {
            result = {best[lane], position};
        }
    }
    for (std::size_t i = whole; i < count; ++i) {
        if (values[i] > result.value) {
            result = {values[i], i};
        }
    }
    return result;
}

}  // namespace

MaximumWithIndex maximumWithIndex(std::span<const float> values) {
    // The lanes count positions in int.
    if (values.size() > static_cast<std::size_t>(INT_MAX)) {
        MaximumWithIndex best{minusInfinity, 0};
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] > best.value) {
                best = {values[i], i};
            }
        }
        return best;
    }
    return searchMaximum(values.data(), values.size());
}

}  // namespace platform::dsp
