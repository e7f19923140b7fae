/*
 * Scales vectors to unit length and adds exponentials in log space, keeping both finite where the
 * direct formula would divide by zero or overflow.
 */
#include "Sonavex/Diarizer/VDSPOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/DSP/VectorElementaryFunctions.h"
#include "Platform/DSP/VectorProducts.h"

namespace sonavex::VDSPOperations {

std::vector<float> l2Normalize(std::span<const float> vector) {
    std::vector<float> normalized(vector.begin(), vector.end());
    if (normalized.empty()) {
        return normalized;
    }
    const float norm = std::sqrt(platform::dsp::sumOfSquares(vector));
    // (3, 4) has norm 5 and becomes (0.6, 0.8).
    const float scale = 1.0f / std::max(norm, 1e-12f);
    for (float& value : normalized) {
        value *= scale;
    }
    return normalized;
}

float logSumExp(std::span<const float> values) {
    if (values.empty()) {
        return -std::numeric_limits<float>::infinity();
    }
    // Subtracting the largest keeps each exponent at or below zero: 1000 and 1000 give 1000 + ln
    // 2.
    const float largest = *std::max_element(values.begin(), values.end());
    return largest +
           static_cast<float>(std::log(platform::dsp::sumOfExponentials(values, largest)));
}

}  // namespace sonavex::VDSPOperations
