#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTokenSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace sonavex {

namespace {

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

void scaleByTemperature(std::span<float> logits, float temperature) {
    const float scale = 1.0f / std::max(temperature, 0.000001f);
    for (float& logit : logits)
        logit *= scale;
}

void divideAll(std::vector<float>& probabilities, float total) {
    if (!(total > 0))
        return;
    for (float& p : probabilities)
        p /= total;
}

// A NaN logit has no place in the order of the others: it gets probability 0 instead of
// turning the sum, and with it every probability, into NaN.
std::vector<float> softmax(std::span<const float> logits) {
    float maximum = -std::numeric_limits<float>::infinity();
    for (const float logit : logits) {
        if (logit > maximum)
            maximum = logit;
    }
    std::vector<float> probabilities(logits.size());
    float sum = 0;
    for (std::size_t i = 0; i < logits.size(); ++i) {
        const float p = std::exp(logits[i] - maximum);
        probabilities[i] = std::isnan(p) ? 0.0f : p;
        sum += probabilities[i];
    }
    divideAll(probabilities, sum);
    return probabilities;
}

void keepAboveMinP(std::vector<float>& probabilities, float minP) {
    float largest = 0;
    for (const float p : probabilities)
        largest = std::max(largest, p);
    const float threshold = minP * largest;
    float kept = 0;
    for (float& p : probabilities) {
        if (p < threshold)
            p = 0;
        kept += p;
    }
    divideAll(probabilities, kept);
}

void keepNucleus(std::vector<float>& probabilities, float topP) {
    std::vector<std::size_t> order(probabilities.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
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
    divideAll(probabilities, total);
}

std::size_t draw(const std::vector<float>& probabilities, SplitMix64& rng) {
    float u = static_cast<float>(static_cast<double>(rng.next() >> 11) * 0x1.0p-53);
    std::size_t last = 0;
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        if (!(probabilities[i] > 0))
            continue;
        u -= probabilities[i];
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
    if (temperature != 1.0f)
        scaleByTemperature(logits, temperature);
    std::vector<float> probabilities = softmax(logits);
    if (minP > 0)
        keepAboveMinP(probabilities, minP);
    if (topP < 1)
        keepNucleus(probabilities, topP);
    return draw(probabilities, rng);
}

}  // namespace sonavex
