#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsTopKSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Sonavex/TTS/NeuTts/NeuTtsSynthesisError.h"

namespace sonavex {

namespace {

constexpr float smallestTemperature = 0.000001F;
// Logits compared with the smallest slot at once before any is looked at alone.
constexpr std::size_t scanBlock = 16;

}  // namespace

// Logits from..<to enter the slots; the smallest slot is looked for again only after an entry.
// Once the slots are full few logits enter, so a block whose values are all at most the
// smallest slot (one vectorised comparison) is passed over whole.
void NeuTtsTopKSampler::fillSlots(std::span<const float> logits, std::size_t from, std::size_t to) {
    const std::size_t slots = slotValue_.size();
    float floor = slotValue_[minimumSlot_];
    for (std::size_t blockStart = from; blockStart < to; blockStart += scanBlock) {
        const std::size_t blockEnd = std::min(blockStart + scanBlock, to);
        bool anyAbove = false;
        for (std::size_t i = blockStart; i < blockEnd; ++i)
            anyAbove |= logits[i] > floor;
        if (!anyAbove)
            continue;
        for (std::size_t i = blockStart; i < blockEnd; ++i) {
            const float value = logits[i];
            if (!(value > floor))
                continue;
            slotIndex_[minimumSlot_] = static_cast<std::int32_t>(i);
            slotValue_[minimumSlot_] = value;
            minimumSlot_ = 0;
            for (std::size_t slot = 1; slot < slots; ++slot) {
                if (slotValue_[slot] < slotValue_[minimumSlot_])
                    minimumSlot_ = slot;
            }
            floor = slotValue_[minimumSlot_];
        }
    }
}

std::int32_t NeuTtsTopKSampler::sample(std::span<const float> logits, int k, float temperature,
                                       std::optional<std::int32_t> excluding,
                                       SplitMix64& generator) {
    const auto slots = static_cast<std::size_t>(std::max(k, 1));
    slotIndex_.assign(slots, -1);
    slotValue_.assign(slots, -std::numeric_limits<float>::infinity());
    weight_.assign(slots, 0.0F);
    minimumSlot_ = 0;
    const std::size_t excluded =
        excluding && *excluding >= 0 ? static_cast<std::size_t>(*excluding) : logits.size();
    fillSlots(logits, 0, std::min(excluded, logits.size()));
    if (excluded < logits.size())
        fillSlots(logits, excluded + 1, logits.size());

    // Slots fill in slot order and a filled slot never empties: the filled ones come first.
    const auto filled = static_cast<std::size_t>(
        std::find(slotIndex_.begin(), slotIndex_.end(), -1) - slotIndex_.begin());
    if (filled == 0)
        throw NeuTtsSynthesisError::missingOutput("logits");

    const float largest = *std::max_element(slotValue_.begin(), slotValue_.begin() + filled);
    const float inverseTemperature = 1.0F / std::max(temperature, smallestTemperature);
    float sum = 0.0F;
    for (std::size_t slot = 0; slot < filled; ++slot) {
        weight_[slot] = std::exp(inverseTemperature * (slotValue_[slot] - largest));
        sum += weight_[slot];
    }
    if (!(sum > 0.0F))
        return slotIndex_[0];

    auto u = static_cast<float>(generator.nextUniform());
    for (std::size_t slot = 0; slot < slots; ++slot) {
        u -= weight_[slot] / sum;
        if (u <= 0.0F)
            return slotIndex_[slot];
    }
    return slotIndex_[filled - 1];
}

std::int32_t sampleTopK(std::span<const float> logits, int k, float temperature,
                        std::optional<std::int32_t> excluding, SplitMix64& generator) {
    NeuTtsTopKSampler sampler;
    return sampler.sample(logits, k, temperature, excluding, generator);
}

}  // namespace sonavex
