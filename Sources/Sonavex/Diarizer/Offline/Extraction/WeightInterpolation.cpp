/*
 * Precomputes two neighbouring input indices and their weights for each output position, so that
 * resampling a mask takes one weighted sum per output value. The constructor fills four parallel
 * arrays and interpolate only reads them.
 */
#include "Sonavex/Diarizer/Offline/Extraction/WeightInterpolation.h"

#include <algorithm>
#include <cmath>

namespace sonavex::WeightInterpolation {

InterpolationCoefficients::InterpolationCoefficients(std::int64_t inputLength,
                                                     std::int64_t outputLength_)
    : outputLength(outputLength_) {
    const float scale = static_cast<float>(outputLength_) / static_cast<float>(inputLength);
    const auto last = static_cast<float>(inputLength - 1);
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(outputLength_, 0));
    lowerIndices.reserve(count);
    upperIndices.reserve(count);
    lowerWeights.reserve(count);
    upperWeights.reserve(count);
    for (std::int64_t i = 0; i < outputLength_; ++i) {
        // With 4 inputs and 2 outputs scale is 0.5, so i = 0 lands on 0.5 / 0.5 − 0.5 = 0.5 and i
        // = 1 on 2.5: the outputs are the averages of inputs 0 and 1 and of inputs 2 and 3.
        float x = (static_cast<float>(i) + 0.5f) / scale - 0.5f;
        if (x <= 0) {
            x = 0;
        } else if (x > last) {
            x = last;
        }
        const auto lower = static_cast<std::int64_t>(std::floor(x));
        // At the last input lower + 1 would lie past the end; both indices then coincide and
        // fraction is 0.
        const auto upper = std::min(inputLength - 1, lower + 1);
        const float fraction = x - static_cast<float>(lower);
        lowerIndices.push_back(lower);
        upperIndices.push_back(upper);
        lowerWeights.push_back(1 - fraction);
        upperWeights.push_back(fraction);
        maxUpperIndex = std::max(maxUpperIndex, upper);
    }
}

std::vector<float> InterpolationCoefficients::interpolate(std::span<const float> input) const {
    if (input.empty()) {
        return {};
    }
    std::vector<float> output(static_cast<std::size_t>(outputLength));
    for (std::size_t i = 0; i < output.size(); ++i) {
        output[i] = input[static_cast<std::size_t>(lowerIndices[i])] * lowerWeights[i] +
                    input[static_cast<std::size_t>(upperIndices[i])] * upperWeights[i];
    }
    return output;
}

}  // namespace sonavex::WeightInterpolation
