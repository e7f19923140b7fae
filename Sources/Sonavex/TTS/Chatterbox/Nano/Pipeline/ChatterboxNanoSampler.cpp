/*
 * Chooses the next token index from a row of scores, changing the caller's row as it goes. Each
 * stage narrows or reshapes the row for the next: scaling, the top-k cut, the nucleus cut, then
 * the penalty on tokens already generated. Negative infinity is the shared mark for a dropped
 * entry, and the weight helper turns it into 0 for both the nucleus cut and the final draw. The
 * generator is advanced by one uniform draw per call.
 */
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoSampler.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

namespace sonavex {

namespace {

constexpr float nanoNegativeInfinity = -std::numeric_limits<float>::infinity();

// Negative infinity marks an entry dropped by an earlier stage; NaN is treated the same way so
// that it cannot spoil the sums.
bool nanoHasWeight(float score) {
    return score != nanoNegativeInfinity && !std::isnan(score);
}

float nanoLargestScore(std::span<const float> logits) {
    float largest = nanoNegativeInfinity;
    for (const float score : logits) {
        if (score > largest)
            largest = score;
    }
    return largest;
}

// exp(score − largest) for scores with weight, 0 for the others.
std::vector<float> nanoWeights(std::span<const float> logits) {
    // Serves as the offset for the exponent: scores 100 and 99 become weights 1 and about 0.37,
    // where exp(100) would overflow a float.
    const float largest = nanoLargestScore(logits);
    std::vector<float> weights(logits.size(), 0.0f);
    for (std::size_t i = 0; i < logits.size(); ++i) {
        if (nanoHasWeight(logits[i]))
            weights[i] = std::exp(logits[i] - largest);
    }
    return weights;
}

void nanoApplyTopK(std::span<float> logits, std::int64_t topK) {
    // The guard also keeps the iterator below in range, as topK - 1 is then a valid index; an
    // empty row returns here too.
    if (topK < 1 || topK >= static_cast<std::int64_t>(logits.size()))
        return;
    // The k-th largest score is the same value wherever equal scores fall, so a partial order
    // finds it without sorting them all.
    std::vector<float> ranked(logits.begin(), logits.end());
    const auto kth = ranked.begin() + (topK - 1);
    std::nth_element(ranked.begin(), kth, ranked.end(), std::greater<>());
    const float threshold = *kth;
    for (float& score : logits) {
        // The strict comparison keeps ties with the k-th score: 5, 4, 4, 1 with topK 2 keeps the 5
        // and both 4s.
        if (score < threshold)
            score = nanoNegativeInfinity;
    }
}

// Only the entries with weight are ordered: the others would sort after them and add nothing to
// the running share, but they still leave the nucleus with everything past the cut.
void nanoApplyTopP(std::span<float> logits, float topP) {
    if (!(topP < 1.0f))
        return;
    // Not const, because the cut below reuses this array to mark the entries it keeps.
    std::vector<float> weights = nanoWeights(logits);
    const float total = std::accumulate(weights.begin(), weights.end(), 0.0f);
    std::vector<std::size_t> order;
    order.reserve(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > 0.0f)
            order.push_back(i);
    }
    // A total order (ties by ascending index) sorts as a stable sort would.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return weights[a] > weights[b] || (weights[a] == weights[b] && a < b);
    });
    float running = 0.0f;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        running += weights[order[rank]] / total;
        // The entry that reaches topP belongs to the nucleus, so at least one survives even for a
        // topP of 0. If rounding keeps the sum just below topP, the loop ends and nothing is
        // dropped.
        if (running >= topP) {
            // Weights are never negative, so this value cannot be mistaken for a real one.
            constexpr float keptMark = -1.0f;
            for (std::size_t kept = 0; kept <= rank; ++kept)
                weights[order[kept]] = keptMark;
            // Walks the full row rather than the order, so entries whose weight was 0 are masked
            // as well. Weights 1, 0, 2, 1 with topP 0.7 keep indices 2 and 0, whose shares add up
            // to 0.75, and drop 1 and 3.
            for (std::size_t i = 0; i < logits.size(); ++i) {
                if (weights[i] != keptMark)
                    logits[i] = nanoNegativeInfinity;
            }
            return;
        }
    }
}

void nanoApplyPenalty(std::span<float> logits, std::span<const std::int64_t> generated,
                      float penalty) {
    if (penalty == 1.0f)
        return;
    std::vector<std::int64_t> distinct(generated.begin(), generated.end());
    // Sorting comes first because unique removes only neighbouring repeats. A token generated five
    // times is then penalised once.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const std::int64_t token : distinct) {
        // Ids outside the row are ignored, so the history may hold tokens this row has no score
        // for.
        if (token < 0 || token >= static_cast<std::int64_t>(logits.size()))
            continue;
        float& score = logits[static_cast<std::size_t>(token)];
        // Leaves dropped entries dropped, whatever the penalty's value.
        if (!std::isfinite(score))
            continue;
        // The sign decides the operation, so a penalty above 1 makes the token less likely either
        // way: 3.0 at 1.2 becomes 2.5, and -2.0 becomes -2.4.
        score = score >= 0.0f ? score / penalty : score * penalty;
    }
}

}  // namespace

std::size_t sampleChatterboxNanoToken(std::span<float> logits,
                                      std::span<const std::int64_t> generated,
                                      const ChatterboxNanoSamplingSettings& settings,
                                      SplitMix64& rng) {
    // A temperature of 0 or below leaves the scores unscaled; it does not switch to picking the
    // best one.
    if (settings.temperature > 0.0f && settings.temperature != 1.0f) {
        const float scale = 1.0f / settings.temperature;
        for (float& score : logits)
            score *= scale;
    }
    nanoApplyTopK(logits, settings.topK);
    nanoApplyTopP(logits, settings.topP);
    // Running after both cuts, the penalty shifts probability among the survivors but cannot
    // change which entries survived.
    nanoApplyPenalty(logits, generated, settings.repetitionPenalty);

    const std::vector<float> weights = nanoWeights(logits);
    const float total = std::accumulate(weights.begin(), weights.end(), 0.0f);
    // The weights need no normalising, as the draw is stretched to their total. With weights 1 and
    // 3 a draw of 0.5 gives 2, which passes index 0 with 1 left and ends at index 1.
    float remaining = total * static_cast<float>(rng.nextUniform());
    std::size_t lastWeighted = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Dropped entries must not end the walk: with a draw of 0 the test below would hold at
        // once.
        if (weights[i] <= 0.0f)
            continue;
        lastWeighted = i;
        remaining -= weights[i];
        if (remaining <= 0.0f)
            return i;
    }
    // Reached when rounding leaves a small remainder after the last subtraction. If no entry has
    // weight, the result is index 0.
    return lastWeighted;
}

}  // namespace sonavex
