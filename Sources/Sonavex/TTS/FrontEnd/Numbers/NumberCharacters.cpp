#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"

namespace sonavex::Numbers {

namespace {

namespace text = platform::text;

struct VulgarFraction {
    char32_t scalar;
    Fraction fraction;
};

constexpr std::array<VulgarFraction, 19> vulgarFractions = {{
    {0xBC, {1, 4}},    {0xBD, {1, 2}},   {0xBE, {3, 4}},   {0x2150, {1, 7}}, {0x2151, {1, 9}},
    {0x2152, {1, 10}}, {0x2153, {1, 3}}, {0x2154, {2, 3}}, {0x2155, {1, 5}}, {0x2156, {2, 5}},
    {0x2157, {3, 5}},  {0x2158, {4, 5}}, {0x2159, {1, 6}}, {0x215A, {5, 6}}, {0x215B, {1, 8}},
    {0x215C, {3, 8}},  {0x215D, {5, 8}}, {0x215E, {7, 8}}, {0x2189, {0, 3}},
}};

struct CurrencySign {
    char32_t scalar;
    Currency currency;
};

constexpr std::array<CurrencySign, 13> currencySigns = {{
    {U'$', Currency::dollar},
    {0xA2, Currency::cent},
    {0xA3, Currency::pound},
    {0xA5, Currency::yen},
    {0x20A9, Currency::won},
    {0x20AC, Currency::euro},
    {0x20B9, Currency::rupee},
    {0xFF04, Currency::dollar},
    {0xFFE0, Currency::cent},
    {0xFFE1, Currency::pound},
    {0xFFE5, Currency::yen},
    {0xFFE6, Currency::won},
    {0xFE69, Currency::dollar},
}};

// The blocks of numbers drawn in a circle, in parentheses or with a stop after them.
struct ScalarRange {
    char32_t first;
    char32_t last;
};

constexpr std::array<ScalarRange, 5> enclosedNumberBlocks = {{
    {0x2460, 0x24FF},    // ① to ⑳, ⑴ to ⒇, ⒈ to ⒛, ⓪, ⓫ to ⓿
    {0x2776, 0x2793},    // ❶ to ➓
    {0x3251, 0x325F},    // ㉑ to ㉟
    {0x32B1, 0x32BF},    // ㊱ to ㊿
    {0x1F100, 0x1F10C},  // 🄀 to 🄌
}};

bool isRaisedDigit(char32_t scalar) {
    return scalar == 0xB2 || scalar == 0xB3 || scalar == 0xB9 || scalar == 0x2070 ||
           (scalar >= 0x2074 && scalar <= 0x2079);
}

bool isLoweredDigit(char32_t scalar) {
    return scalar >= 0x2080 && scalar <= 0x2089;
}

bool isRomanNumeral(char32_t scalar) {
    return scalar >= 0x2160 && scalar <= 0x2188;
}

bool inEnclosedNumberBlock(char32_t scalar) {
    return std::ranges::any_of(enclosedNumberBlocks, [scalar](const ScalarRange& range) {
        return range.first <= scalar && scalar <= range.last;
    });
}

std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    return 2;
}

}  // namespace

// Decoded here, inline, rather than through the platform's checking decoder: the text is
// well-formed already, and Chinese and Japanese prose is walked a character at a time (a call
// out per character read their prose half as fast).
Character characterAt(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return {};
    }
    const auto lead = static_cast<unsigned char>(text[offset]);
    const std::size_t length = std::min(sequenceLength(lead), text.size() - offset);
    if (length == 1) {
        return {lead, 1};
    }
    char32_t scalar = lead & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        scalar = (scalar << 6) | (static_cast<unsigned char>(text[offset + index]) & 0x3F);
    }
    return {scalar, length};
}

std::size_t previousStart(std::string_view text, std::size_t offset) {
    std::size_t start = offset - 1;
    while (start > 0 && offset - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return start;
}

std::optional<char32_t> characterBefore(std::string_view text, std::size_t offset) {
    if (offset == 0) {
        return std::nullopt;
    }
    return characterAt(text, previousStart(text, offset)).scalar;
}

std::optional<char32_t> characterBeforeMarks(std::string_view text, std::size_t offset) {
    while (offset > 0) {
        const std::size_t start = previousStart(text, offset);
        const char32_t scalar = characterAt(text, start).scalar;
        if (!isCombiningMark(scalar)) {
            return scalar;
        }
        offset = start;
    }
    return std::nullopt;
}

std::size_t startBeforeMarks(std::string_view text, std::size_t offset) {
    std::size_t start = previousStart(text, offset);
    while (start > 0 && isCombiningMark(characterAt(text, start).scalar)) {
        start = previousStart(text, start);
    }
    return start;
}

std::optional<std::pair<int, std::size_t>> digitAt(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return std::nullopt;
    }
    const char byte = text[offset];
    if (byte >= '0' && byte <= '9') {
        return std::pair(byte - '0', 1 + combiningMarksLength(text, offset + 1));
    }
    if (static_cast<unsigned char>(byte) < 0x80) {
        return std::nullopt;
    }
    const Character character = characterAt(text, offset);
    if (const auto value = digitValue(character.scalar)) {
        return std::pair(*value,
                         character.length + combiningMarksLength(text, offset + character.length));
    }
    return std::nullopt;
}

bool isAmountBlank(char32_t scalar) {
    return scalar == U' ' || scalar == 0xA0 || scalar == 0x2007 || scalar == 0x2009 ||
           scalar == 0x202F;
}

bool isAlphabetLetter(char32_t scalar) {
    if (scalar < 0x80) {
        return (scalar >= U'A' && scalar <= U'Z') || (scalar >= U'a' && scalar <= U'z');
    }
    return text::isLetter(scalar) && !isIdeographOrKana(scalar);
}

std::optional<Currency> currencyOfSign(char32_t scalar) {
    // The dollar is the only sign in ASCII.
    if (scalar < 0x80 && scalar != U'$') {
        return std::nullopt;
    }
    const auto* found = std::ranges::find(currencySigns, scalar, &CurrencySign::scalar);
    if (found == currencySigns.end()) {
        return std::nullopt;
    }
    return found->currency;
}

bool isPercentSign(char32_t scalar) {
    return scalar == U'%' || scalar == 0xFF05 || scalar == 0x66A;
}

std::optional<Fraction> vulgarFraction(char32_t scalar) {
    if (scalar < 0xBC) {
        return std::nullopt;
    }
    const auto* found = std::ranges::find(vulgarFractions, scalar, &VulgarFraction::scalar);
    if (found == vulgarFractions.end()) {
        return std::nullopt;
    }
    return found->fraction;
}

std::optional<LookAlikeNumber> lookAlikeNumber(char32_t scalar) {
    // None comes before the raised two.
    if (scalar < 0xB2) {
        return std::nullopt;
    }
    NumeralStyle style = NumeralStyle::enclosed;
    if (isRaisedDigit(scalar)) {
        style = NumeralStyle::superscript;
    } else if (isLoweredDigit(scalar)) {
        style = NumeralStyle::subscript;
    } else if (isRomanNumeral(scalar)) {
        style = NumeralStyle::roman;
    } else if (!inEnclosedNumberBlock(scalar)) {
        return std::nullopt;
    }
    const auto value = text::numericValue(scalar);
    if (!value || *value < 0 || *value != std::floor(*value) || *value > 1e6) {
        return std::nullopt;
    }
    return LookAlikeNumber{static_cast<int>(*value), style};
}

bool isKeycapPart(char32_t scalar) {
    return scalar == 0xFE0F || scalar == 0xFE0E || scalar == 0x20E3;
}

bool isMinusLike(char32_t scalar) {
    return scalar == U'-' || scalar == 0x2212 || scalar == 0xFF0D || scalar == 0xFE63;
}

bool opensNumberAfter(std::optional<char32_t> before) {
    if (!before) {
        return true;
    }
    const char32_t scalar = *before;
    if (text::isWhiteSpace(scalar) || isIdeographOrKana(scalar)) {
        return true;
    }
    switch (scalar) {
        case U'"':
        case U'\'':
        case U'=':
        case U'¿':
        case U'¡':
        case U':':
        case U';':
            return true;
        default:
            break;
    }
    const auto category = text::generalCategory(scalar);
    if (category == text::GeneralCategory::openPunctuation ||
        category == text::GeneralCategory::initialPunctuation) {
        return true;
    }
    // East Asian punctuation: "，-5", "：-5".
    const bool eastAsian = (scalar >= 0x3000 && scalar <= 0x303F) ||
                           (scalar >= 0xFF01 && scalar <= 0xFF0F && scalar != 0xFF0D) ||
                           (scalar >= 0xFF1A && scalar <= 0xFF20);
    return eastAsian && text::isPunctuation(scalar);
}

}  // namespace sonavex::Numbers
