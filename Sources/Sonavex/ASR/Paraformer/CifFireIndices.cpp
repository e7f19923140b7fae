/*
 * Finds the steps at which tokens fire by accumulating weights alone. The stretched alphas go
 * through one accumulation, and when the number of fires does not suit the pieces, the same
 * weights are scaled to a matching total and accumulated once more.
 */
#include "Sonavex/ASR/Paraformer/CifFireIndices.h"

#include "Sonavex/ASR/Paraformer/ParaformerConfig.h"

namespace sonavex::CifFireIndices {

namespace {

constexpr float sumGuard = 0.000001f;

}  // namespace

std::vector<float> upsampledWeights(std::span<const float> alphas) {
    std::vector<float> weights;
    weights.reserve(alphas.size() * 3 + 1);
    for (const float alpha : alphas) {
        weights.insert(weights.end(), 3, alpha);
    }
    weights.push_back(ParaformerConfig::cifTailThreshold);
    return weights;
}

std::vector<int> cifWoHiddenFireIndices(std::span<const float> weights, float threshold) {
    std::vector<int> indices;
    float sum = 0.0f;
    for (std::size_t j = 0; j < weights.size(); ++j) {
        sum += weights[j];
        if (sum >= threshold) {
            indices.push_back(static_cast<int>(j));
            // The excess carries over: a sum of 1.2 leaves 0.2 for the next token, while one of
            // 0.9999 leaves about -0.0001.
            sum -= 1.0f;
        }
    }
    return indices;
}

std::vector<int> timingFireIndices(std::span<const float> alphas, std::size_t pieces) {
    auto weights = upsampledWeights(alphas);
    auto indices = cifWoHiddenFireIndices(weights, threshold);
    if (indices.size() == pieces + 1) {
        return indices;
    }
    float sum = 0.0f;
    for (const float weight : weights) {
        sum += weight;
    }
    // Written as a negation so that a NaN sum is replaced too.
    if (!(sum > sumGuard)) {
        sum = sumGuard;
    }
    const float scale = static_cast<float>(pieces + 1) / sum;
    for (float& weight : weights) {
        weight *= scale;
    }
    return cifWoHiddenFireIndices(weights, threshold);
}

}  // namespace sonavex::CifFireIndices
