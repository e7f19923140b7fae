#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTokenSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace sonavex {

namespace {

// The probabilities as weights and the one division still owed to them: probability i is
// weights[i] / divisor in single precision, exactly what dividing the whole array would have
// stored. Owing the division lets min-p and the draw divide only the few entries they use.
struct Distribution {
    std::vector<float> weights;
    float divisor = 1;  // dividing by 1 is exact, so 1 stands for "nothing owed"

    float probability(std::size_t i) const { return weights[i] / divisor; }
    void owe(float total) { divisor = total > 0 ? total : 1.0f; }
};

void penalizeRepeats(std::span<float> logits, std::span<const std::int32_t> generated,
                     float penalty) {
    std::vector<std::int32_t> distinct(generated.begin(), generated.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const std::int32_t id : distinct) {
        if (id < 0 || static_cast<std::size_t>(id) >= logits.size())
            continue;
        float& logit = logits[static_cast<std::size_t>(id)];
        logit = logit < 0 ? logit * penalty : logit / penalty;
    }
}

// Scales by the temperature (when it is not 1) and returns the largest logit in the same pass;
// NaN never compares larger, so it is passed over.
float scaleAndFindMaximum(std::span<float> logits, float temperature) {
    float maximum = -std::numeric_limits<float>::infinity();
    if (temperature == 1.0f) {
        for (const float logit : logits)
            maximum = logit > maximum ? logit : maximum;
        return maximum;
    }
    const float scale = 1.0f / std::max(temperature, 0.000001f);
    for (float& logit : logits) {
        logit *= scale;
        maximum = logit > maximum ? logit : maximum;
    }
    return maximum;
}

// A NaN logit has no place in the order of the others: it gets probability 0 instead of
// turning the sum, and with it every probability, into NaN. Also returns the largest weight.
Distribution softmax(std::span<const float> logits, float maximum, float& largestWeight) {
    Distribution distribution{std::vector<float>(logits.size())};
    float sum = 0;
    largestWeight = 0;
    for (std::size_t i = 0; i < logits.size(); ++i) {
        const float e = std::exp(logits[i] - maximum);
        const float p = std::isnan(e) ? 0.0f : e;
        distribution.weights[i] = p;
        sum += p;
        largestWeight = p > largestWeight ? p : largestWeight;
    }
    distribution.owe(sum);
    return distribution;
}

// Rounded division by a positive number keeps the order, so the largest probability is the
// largest weight divided. A weight below half of threshold x divisor gives a probability below
// the threshold whatever the rounding (for a normal threshold), so only the few weights above
// that cut are divided and compared exactly; adding the zeros would not change the sum.
void keepAboveMinP(Distribution& distribution, float minP, float largestWeight) {
    const float threshold = minP * (largestWeight / distribution.divisor);
    const float cut = threshold >= std::numeric_limits<float>::min()
                          ? 0.5f * threshold * distribution.divisor
                          : 0.0f;
    float kept = 0;
    for (std::size_t i = 0; i < distribution.weights.size(); ++i) {
        float& weight = distribution.weights[i];
        if (weight < cut) {
            weight = 0;
            continue;
        }
        const float p = weight / distribution.divisor;
        weight = p < threshold ? 0.0f : p;
        kept += weight;
    }
    distribution.owe(kept);
}

// Only the positive entries are ordered: the zeros would sort after them, and neither adding
// them to the total nor zeroing them again changes anything.
void keepNucleus(Distribution& distribution, float topP) {
    std::vector<float>& probabilities = distribution.weights;
    std::vector<std::size_t> order;
    order.reserve(probabilities.size());
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        probabilities[i] /= distribution.divisor;
        if (probabilities[i] > 0)
            order.push_back(i);
    }
    // A total order (ties by ascending index) sorts as a stable sort would, without its buffer.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return probabilities[a] > probabilities[b] ||
               (probabilities[a] == probabilities[b] && a < b);
    });
    float total = 0;
    bool reached = false;
    for (const std::size_t index : order) {
        if (reached) {
            probabilities[index] = 0;
            continue;
        }
        total += probabilities[index];
        reached = topP <= total;
    }
    distribution.owe(total);
}

std::size_t draw(const Distribution& distribution, SplitMix64& rng) {
    float u = static_cast<float>(static_cast<double>(rng.next() >> 11) * 0x1.0p-53);
    std::size_t last = 0;
    for (std::size_t i = 0; i < distribution.weights.size(); ++i) {
        if (!(distribution.weights[i] > 0))
            continue;
        const float p = distribution.probability(i);
        if (!(p > 0))
            continue;
        u -= p;
        if (u <= 0)
            return i;
        last = i;
    }
    return last;
}

}  // namespace

std::size_t sampleSpeechToken(std::span<float> logits, std::span<const std::int32_t> generated,
                              float temperature, float repetitionPenalty, float minP, float topP,
                              SplitMix64& rng) {
    if (repetitionPenalty != 1.0f)
        penalizeRepeats(logits, generated, repetitionPenalty);
    const float maximum = scaleAndFindMaximum(logits, temperature);
    float largestWeight = 0;
    Distribution distribution = softmax(logits, maximum, largestWeight);
    if (minP > 0)
        keepAboveMinP(distribution, minP, largestWeight);
    if (topP < 1)
        keepNucleus(distribution, topP);
    return draw(distribution, rng);
}

}  // namespace sonavex
