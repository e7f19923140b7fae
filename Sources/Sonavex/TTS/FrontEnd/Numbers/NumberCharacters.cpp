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

// In the order of their scalars, looked up by halving.
constexpr std::array<VulgarFraction, 19> vulgarFractions = {{
    {0xBC, {1, 4}},    {0xBD, {1, 2}},   {0xBE, {3, 4}},   {0x2150, {1, 7}}, {0x2151, {1, 9}},
    {0x2152, {1, 10}}, {0x2153, {1, 3}}, {0x2154, {2, 3}}, {0x2155, {1, 5}}, {0x2156, {2, 5}},
    {0x2157, {3, 5}},  {0x2158, {4, 5}}, {0x2159, {1, 6}}, {0x215A, {5, 6}}, {0x215B, {1, 8}},
    {0x215C, {3, 8}},  {0x215D, {5, 8}}, {0x215E, {7, 8}}, {0x2189, {0, 3}},
}};
static_assert(std::ranges::is_sorted(vulgarFractions, {}, &VulgarFraction::scalar));

struct CurrencySign {
    char32_t scalar;
    Currency currency;
};

// In the order of their scalars, looked up by halving: the common signs, the baht's in the Thai
// block, and every other sign of the currency block a country uses (not the historic ones: the
// French franc, the peseta, the drachma, the mark...).
constexpr auto currencySigns = std::to_array<CurrencySign>({
    {U'$', Currency::dollar},    {0xA2, Currency::cent},      {0xA3, Currency::pound},
    {0xA5, Currency::yen},       {0x0E3F, Currency::baht},    {0x20A1, Currency::colon},
    {0x20A6, Currency::naira},   {0x20A8, Currency::rupee},   {0x20A9, Currency::won},
    {0x20AA, Currency::shekel},  {0x20AB, Currency::dong},    {0x20AC, Currency::euro},
    {0x20AD, Currency::kip},     {0x20AE, Currency::tugrik},  {0x20B1, Currency::philippinePeso},
    {0x20B2, Currency::guarani}, {0x20B4, Currency::hryvnia}, {0x20B5, Currency::cedi},
    {0x20B8, Currency::tenge},   {0x20B9, Currency::rupee},   {0x20BA, Currency::turkishLira},
    {0x20BC, Currency::manat},   {0x20BD, Currency::ruble},   {0x20BE, Currency::lari},
    {0x20BF, Currency::bitcoin}, {0x20C0, Currency::som},     {0xFE69, Currency::dollar},
    {0xFF04, Currency::dollar},  {0xFFE0, Currency::cent},    {0xFFE1, Currency::pound},
    {0xFFE5, Currency::yen},     {0xFFE6, Currency::won},
});
static_assert(std::ranges::is_sorted(currencySigns, {}, &CurrencySign::scalar));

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

// The bytes of the combining mark that starts at the offset, told from its bytes rather than
// decoded: the ideographs and kana after a number, whose first bytes no mark has, are passed by
// a compare or two. 0 when none does.
std::size_t combiningMarkLengthAt(std::string_view text, std::size_t offset) {
    const std::size_t left = text.size() - std::min(offset, text.size());
    if (left < 3) {
        const Character character = characterAt(text, offset);
        return isCombiningMark(character.scalar) ? character.length : 0;
    }
    const auto byte = [&](std::size_t index) {
        return static_cast<unsigned char>(text[offset + index]);
    };
    switch (byte(0)) {
        case 0xCC:  // U+0300 to U+033F
            return 2;
        case 0xCD:  // U+0340 to U+036F, not the letters after them
            return byte(1) < 0xB0 ? 2 : 0;
        case 0xE2:  // U+20D0 to U+20FF
            return byte(1) == 0x83 && byte(2) >= 0x90 ? 3 : 0;
        case 0xEF:  // U+FE20 to U+FE2F
            return byte(1) == 0xB8 && byte(2) >= 0xA0 && byte(2) <= 0xAF ? 3 : 0;
        default:
            return 0;
    }
}

}  // namespace

std::size_t combiningMarksLengthBeyondASCII(std::string_view text, std::size_t offset) {
    std::size_t end = offset;
    while (const std::size_t mark = combiningMarkLengthAt(text, end)) {
        end += mark;
    }
    return end - offset;
}

// Decoded here rather than through the platform's checking decoder: the text is well-formed
// already, and Chinese and Japanese prose is walked a character at a time.
Character characterBeyondASCIIAt(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return {};
    }
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t sequence = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::size_t length = std::min(sequence, text.size() - offset);
    const auto continuation = [&](std::size_t index) -> char32_t {
        return static_cast<unsigned char>(text[offset + index]) & 0x3F;
    };
    const char32_t bits = lead & (0x7F >> length);
    switch (length) {
        case 2:
            return {(bits << 6) | continuation(1), 2};
        case 3:
            return {(bits << 12) | (continuation(1) << 6) | continuation(2), 3};
        case 4:
            return {
                (bits << 18) | (continuation(1) << 12) | (continuation(2) << 6) | continuation(3),
                4};
        default:
            return {bits, length};
    }
}

platform::system::PlainOptional<char32_t> plainCharacterBeforeMarks(std::string_view text,
                                                                    std::size_t offset) {
    while (offset > 0) {
        const std::size_t start = previousStart(text, offset);
        const char32_t scalar = characterAt(text, start).scalar;
        if (!isCombiningMark(scalar)) {
            return {scalar, true};
        }
        offset = start;
    }
    return {};
}

platform::system::PlainOptional<Currency> currencyOfSignInTable(char32_t scalar) {
    const auto* found = std::ranges::lower_bound(currencySigns, scalar, {}, &CurrencySign::scalar);
    if (found == currencySigns.end() || found->scalar != scalar) {
        return {};
    }
    return {found->currency, true};
}

namespace number_characters {
namespace {

struct RaisedLetter {
    char32_t scalar;
    char letter;
};

// In the order of their scalars, looked up by halving.
constexpr auto raisedLetters = std::to_array<RaisedLetter>({
    {0x2B0, 'h'},  {0x2B2, 'j'},  {0x2B3, 'r'},  {0x2B7, 'w'},  {0x2B8, 'y'},
    {0x2E1, 'l'},  {0x2E2, 's'},  {0x2E3, 'x'},  {0x1D43, 'a'}, {0x1D47, 'b'},
    {0x1D48, 'd'}, {0x1D49, 'e'}, {0x1D4D, 'g'}, {0x1D4F, 'k'}, {0x1D50, 'm'},
    {0x1D52, 'o'}, {0x1D56, 'p'}, {0x1D57, 't'}, {0x1D58, 'u'}, {0x1D5B, 'v'},
    {0x1D9C, 'c'}, {0x1DA0, 'f'}, {0x1DBB, 'z'}, {0x2071, 'i'}, {0x207F, 'n'},
});
static_assert(std::ranges::is_sorted(raisedLetters, {}, &RaisedLetter::scalar));

}  // namespace
}  // namespace number_characters

std::optional<char> plainLetterOfRaised(char32_t scalar) {
    using number_characters::raisedLetters;
    if (scalar < raisedLetters.front().scalar || scalar > raisedLetters.back().scalar) {
        return std::nullopt;
    }
    const auto* found = std::ranges::lower_bound(raisedLetters, scalar, {},
                                                 &number_characters::RaisedLetter::scalar);
    if (found->scalar != scalar) {
        return std::nullopt;
    }
    return found->letter;
}

std::string plainEnding(std::string_view ending) {
    std::string plain;
    plain.reserve(ending.size());
    for (std::size_t at = 0; at < ending.size();) {
        const Character character = characterAt(ending, at);
        if (const auto letter = plainLetterOfRaised(character.scalar)) {
            plain += *letter == 'o' ? "º" : *letter == 'a' ? "ª" : std::string(1, *letter);
        } else {
            plain += ending.substr(at, character.length);
        }
        at += std::max<std::size_t>(character.length, 1);
    }
    return plain;
}

bool isPercentSign(char32_t scalar) {
    return scalar == U'%' || scalar == 0xFF05 || scalar == 0x66A;
}

std::optional<Fraction> vulgarFractionInTable(char32_t scalar) {
    if (scalar < vulgarFractions.front().scalar || scalar > vulgarFractions.back().scalar) {
        return std::nullopt;
    }
    const auto* found =
        std::ranges::lower_bound(vulgarFractions, scalar, {}, &VulgarFraction::scalar);
    if (found->scalar != scalar) {
        return std::nullopt;
    }
    return found->fraction;
}

platform::system::PlainOptional<LookAlikeNumber> lookAlikeNumberInTables(char32_t scalar) {
    NumeralStyle style = NumeralStyle::enclosed;
    if (isRaisedDigit(scalar)) {
        style = NumeralStyle::superscript;
    } else if (isLoweredDigit(scalar)) {
        style = NumeralStyle::subscript;
    } else if (isRomanNumeral(scalar)) {
        style = NumeralStyle::roman;
    } else if (!inEnclosedNumberBlock(scalar)) {
        return {};
    }
    const auto value = text::numericValue(scalar);
    if (!value || *value < 0 || *value != std::floor(*value) || *value > 1e6) {
        return {};
    }
    return {LookAlikeNumber{static_cast<int>(*value), style}, true};
}

bool isKeycapPart(char32_t scalar) {
    return scalar == 0xFE0F || scalar == 0xFE0E || scalar == 0x20E3;
}

bool opensNumberAfterCharacter(char32_t scalar) {
    // ASCII, before nearly every sign and point, is answered here: its white space, the quotes,
    // "=", ":", ";" and the opening brackets.
    if (scalar < 0x80) {
        switch (scalar) {
            case U'\t':
            case U'\n':
            case 0x0B:
            case 0x0C:
            case U'\r':
            case U' ':
            case U'"':
            case U'\'':
            case U'=':
            case U':':
            case U';':
            case U'(':
            case U'[':
            case U'{':
                return true;
            default:
                return false;
        }
    }
    if (text::isWhiteSpace(scalar) || isIdeographOrKana(scalar) || scalar == U'¿' ||
        scalar == U'¡') {
        return true;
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

std::string_view withoutLeadingBlanks(std::string_view text) {
    while (!text.empty()) {
        const Character first = characterAt(text, 0);
        if (!isBlankBesideNumber(first.scalar)) {
            break;
        }
        text.remove_prefix(first.length);
    }
    return text;
}

std::string_view withoutEndingBlanks(std::string_view text) {
    while (!text.empty()) {
        const std::size_t start = previousStart(text, text.size());
        if (!isBlankBesideNumber(characterAt(text, start).scalar)) {
            break;
        }
        text = text.substr(0, start);
    }
    return text;
}

}  // namespace sonavex::Numbers
