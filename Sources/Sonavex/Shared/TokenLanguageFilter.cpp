#include "Sonavex/Shared/TokenLanguageFilter.h"

#include <algorithm>
#include <cmath>

#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

bool isASCIILetter(char32_t scalar) {
    return (scalar >= U'A' && scalar <= U'Z') || (scalar >= U'a' && scalar <= U'z');
}

// Printable ASCII (punctuation, digits, space) is shared by every script; ASCII letters are
// Latin. Control characters belong to none.
bool isAllowed(char32_t scalar, Script script) {
    const bool sharedASCII = scalar >= 0x20 && scalar <= 0x7F && !isASCIILetter(scalar);
    switch (script) {
        case Script::latin:
            return (scalar >= 0x20 && scalar <= 0x7F) || (scalar >= 0xA0 && scalar <= 0x24F) ||
                   (scalar >= 0x300 && scalar <= 0x36F) || (scalar >= 0x1E00 && scalar <= 0x1EFF);
        case Script::cyrillic:
            return sharedASCII || (scalar >= 0x400 && scalar <= 0x4FF);
        case Script::greek:
            return sharedASCII || (scalar >= 0x300 && scalar <= 0x3FF) ||
                   (scalar >= 0x1F00 && scalar <= 0x1FFF);
    }
    return false;
}

bool isWrittenIn(const std::string& piece, Script script) {
    std::u32string scalars = platform::text::unicodeScalars(piece);
    // The word-start marks belong to the tokenizer, not to any script.
    constexpr char32_t wordBoundary = U'\u2581';
    std::erase(scalars, wordBoundary);
    return std::all_of(scalars.begin(), scalars.end(),
                       [script](char32_t scalar) { return isAllowed(scalar, script); });
}

float softmaxProbability(std::span<const float> logits, float chosenLogit) {
    const float largest = *std::max_element(logits.begin(), logits.end());
    if (!std::isfinite(largest)) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (const float logit : logits) {
        sum += std::exp(logit - largest);
    }
    if (!(sum > 0.0f)) {
        return 0.0f;
    }
    const float probability = std::min(std::exp(chosenLogit - largest) / sum, 1.0f);
    return std::isnan(probability) ? 0.0f : probability;
}

}  // namespace

std::optional<TokenLanguageFilter::Choice> TokenLanguageFilter::filterTopK(
    std::span<const int> topKIds, std::span<const float> topKLogits,
    const std::unordered_map<int, std::string>& vocabulary, Script preferredScript) {
    const std::size_t count = std::min(topKIds.size(), topKLogits.size());
    if (count == 0) {
        return std::nullopt;
    }
    std::optional<std::size_t> best;
    for (std::size_t j = 0; j < count; ++j) {
        const auto piece = vocabulary.find(topKIds[j]);
        if (piece == vocabulary.end() || !isWrittenIn(piece->second, preferredScript)) {
            continue;
        }
        if (!best || topKLogits[j] > topKLogits[*best]) {
            best = j;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    const auto logits = topKLogits.first(count);
    return Choice{topKIds[*best], softmaxProbability(logits, logits[*best])};
}

}  // namespace sonavex
