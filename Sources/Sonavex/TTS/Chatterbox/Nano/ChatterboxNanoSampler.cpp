/*
 * Draws one token index from a row of scores and rewrites that row in place on the way.
 * Temperature, top-k, top-p and the repetition penalty run in that order, and a dropped score
 * becomes negative infinity, which later steps read as no weight. The surviving scores become
 * weights, and one uniform number picks among them, so equal inputs and an equal generator state
 * give the same token.
 */
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <vector>

namespace sonavex {

namespace {

constexpr float nanoNegativeInfinity = -std::numeric_limits<float>::infinity();

bool nanoHasWeight(float score) {
    return score != nanoNegativeInfinity && !std::isnan(score);
}

float nanoLargestScore(std::span<const float> logits) {
    float largest = nanoNegativeInfinity;
    // A NaN never compares greater, so it is passed over. An empty or fully masked row yields
    // negative infinity.
    for (const float score : logits) {
        if (score > largest)
            largest = score;
    }
    return largest;
}

// exp(score − largest) for scores with weight, 0 for the others.
std::vector<float> nanoWeights(std::span<const float> logits) {
    const float largest = nanoLargestScore(logits);
    std::vector<float> weights(logits.size(), 0.0f);
    for (std::size_t i = 0; i < logits.size(); ++i) {
        // Taking the largest score off first gives the best finite score weight 1 and keeps exp
        // from overflowing on large scores.
        if (nanoHasWeight(logits[i]))
            weights[i] = std::exp(logits[i] - largest);
    }
    return weights;
}

// Scores equal to the threshold stay, so ties can keep more than topK entries: 3, 1, 2, 2 with
// topK 2 has threshold 2 and keeps three. A topK below 1 or not below the row's size cuts nothing.
void nanoApplyTopK(std::span<float> logits, std::int64_t topK) {
    if (topK < 1 || topK >= static_cast<std::int64_t>(logits.size()))
        return;
    std::vector<float> sorted(logits.begin(), logits.end());
    std::stable_sort(sorted.begin(), sorted.end(), std::greater<>());
    const float threshold = sorted[static_cast<std::size_t>(topK - 1)];
    for (float& score : logits) {
        if (score < threshold)
            score = nanoNegativeInfinity;
    }
}

void nanoApplyTopP(std::span<float> logits, float topP) {
    // Written as a negation so that a NaN topP also skips the cut.
    if (!(topP < 1.0f))
        return;
    const std::vector<float> weights = nanoWeights(logits);
    const float total = std::accumulate(weights.begin(), weights.end(), 0.0f);
    std::vector<std::size_t> order(logits.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
    float running = 0.0f;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        running += weights[order[rank]] / total;
        // Tested after adding, so the entry that crosses topP is kept: shares 0.5, 0.3, 0.2 with
        // topP 0.7 reach 0.8 at the second, and only the third is dropped.
        if (running >= topP) {
            for (std::size_t later = rank + 1; later < order.size(); ++later)
                logits[order[later]] = nanoNegativeInfinity;
            return;
        }
    }
}

void nanoApplyPenalty(std::span<float> logits, std::span<const std::int64_t> generated,
                      float penalty) {
    if (penalty == 1.0f)
        return;
    // The set makes a token count once, however often it was generated.
    for (const std::int64_t token : std::set<std::int64_t>(generated.begin(), generated.end())) {
        if (token < 0 || token >= static_cast<std::int64_t>(logits.size()))
            continue;
        float& score = logits[static_cast<std::size_t>(token)];
        if (!std::isfinite(score))
            continue;
        // Both branches lower the score when the penalty is above 1: at 1.2, 2.4 becomes 2.0 and
        // -1.0 becomes -1.2. Dividing a negative score would raise it instead.
        score = score >= 0.0f ? score / penalty : score * penalty;
    }
}

}  // namespace

std::size_t sampleChatterboxNanoToken(std::span<float> logits,
                                      std::span<const std::int64_t> generated,
                                      const ChatterboxNanoSamplingSettings& settings,
                                      SplitMix64& rng) {
    if (settings.temperature > 0.0f && settings.temperature != 1.0f) {
        const float scale = 1.0f / settings.temperature;
        for (float& score : logits)
            score *= scale;
    }
    nanoApplyTopK(logits, settings.topK);
    nanoApplyTopP(logits, settings.topP);
    nanoApplyPenalty(logits, generated, settings.repetitionPenalty);

    const std::vector<float> weights = nanoWeights(logits);
    const float total = std::accumulate(weights.begin(), weights.end(), 0.0f);
    // Scaling the draw by the total saves normalising the weights. For weights 1, 0.5, 0.5 a draw
    // of 0.6 gives 1.2, which falls to 0.2 and then -0.3, so index 1 is returned.
    float remaining = total * static_cast<float>(rng.nextUniform());
    std::size_t lastWeighted = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Without this skip a draw of exactly 0 could return a masked first entry.
        if (weights[i] <= 0.0f)
            continue;
        lastWeighted = i;
        remaining -= weights[i];
        if (remaining <= 0.0f)
            return i;
    }
    return lastWeighted;
}

}  // namespace sonavex
