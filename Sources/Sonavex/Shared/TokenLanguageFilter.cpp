#include "Sonavex/Shared/TokenLanguageFilter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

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

constexpr char32_t wordBoundary = U'\u2581';

// Decodes the well-formed UTF-8 scalar at `position` and moves past it; none for an
// ill-formed sequence, which text decoding would turn into U+FFFD, a scalar of no script.
// Walking the bytes in place keeps the per-step script tests of the decoders free of
// allocation.
std::optional<char32_t> nextScalar(std::string_view text, std::size_t& position) {
    const auto byte = [&](std::size_t offset) {
        return static_cast<unsigned char>(text[position + offset]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    std::size_t length = 0;
    char32_t scalar = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        scalar = lead & 0x0F;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        secondHigh = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        scalar = lead & 0x07;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return std::nullopt;
    }
    if (position + length > text.size() || byte(1) < secondLow || byte(1) > secondHigh) {
        return std::nullopt;
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        if ((byte(offset) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        scalar = (scalar << 6) | (byte(offset) & 0x3F);
    }
    position += length;
    return scalar;
}

// Every scalar of the piece, word-start marks left aside when asked, is in the script.
bool allScalarsIn(std::string_view piece, Script script, bool ignoringWordBoundaries) {
    std::size_t position = 0;
    while (position < piece.size()) {
        const auto scalar = nextScalar(piece, position);
        if (!scalar) {
            return false;
        }
        if (ignoringWordBoundaries && *scalar == wordBoundary) {
            continue;
        }
        if (!isAllowed(*scalar, script)) {
            return false;
        }
    }
    return true;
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

bool TokenLanguageFilter::matches(std::string_view piece, Script script) {
    return allScalarsIn(piece, script, false);
}

bool TokenLanguageFilter::isWrittenIn(std::string_view piece, Script script) {
    return allScalarsIn(piece, script, true);
}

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
