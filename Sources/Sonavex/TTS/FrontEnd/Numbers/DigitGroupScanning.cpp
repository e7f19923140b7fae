#include "Sonavex/TTS/FrontEnd/Numbers/DigitGroupScanning.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DigitGroupWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/UnitSymbols.h"

namespace sonavex::Numbers {

namespace digit_group_scanning {
namespace {

constexpr std::size_t groupSize = 4;
constexpr std::size_t mostGroups = 4;

// The groups of exactly four digits parted by single hyphens from the offset, and where they
// end; none where a group of another size is joined to them.
std::optional<std::pair<std::vector<std::string>, std::size_t>> groupsAt(const ScannedText& text,
                                                                         std::size_t offset) {
    std::vector<std::string> groups;
    std::size_t at = offset;
    for (;;) {
        const DigitSpan span = text.spanAt(at, groupSize + 1);
        if (span.count != groupSize || groups.size() == mostGroups) {
            return std::nullopt;
        }
        groups.push_back(text.runAt(at, groupSize).digits);
        if (text.scalarAt(span.end) != U'-' || !text.hasDigitAt(text.after(span.end))) {
            return std::pair(std::move(groups), span.end);
        }
        at = text.after(span.end);
    }
}

// Whether nothing makes the groups part of more: no letter or digit right before them, nor a
// joining mark with a digit before it; after them no digits joined, no letter, ideograph or kana
// glued to them, and no sign or symbol of a unit or currency, which makes them amounts ("1234-5678
// km").
bool groupsStandAlone(const ScannedText& text, std::size_t start, std::size_t end,
                      const std::string& last) {
    constexpr Joining before{
        .beside =
            [](char32_t scalar) {
                return isLetterOrAnyDigit(scalar) || currencyOfSign(scalar).has_value();
            },
        .mark = isJoint,
        .beyond = isAnyDigit,
    };
    constexpr Joining after{
        .beside =
            [](char32_t scalar) { return isLetterOrAnyDigit(scalar) || isIdeographOrKana(scalar); },
        .mark = isJoint,
        .beyond = isAnyDigit,
    };
    if (!standsAlone(text, start, end, before, after) || unitSignAfter(text, end) ||
        currencyOfSign(text.scalarAt(end + text.blankLengthAt(end)))) {
        return false;
    }
    Amount plain;
    plain.quantity.whole = last;
    return !unitSymbolAfter(text, plain, start, end);
}

// A year of the last millennium or this century's first: what a span of years is written with.
bool isYear(std::string_view digits) {
    return digits.front() == '1' || digits.starts_with("20");
}

// Whether a word right before the offset makes two numbers a range ("pp. 2345-2367", "between
// 3456-3470").
bool rangeWordBefore(const ScannedText& text, std::size_t offset) {
    const DigitGroupWords* words = text.writing().digitGroupWords;
    return words != nullptr && digitGroupWordBefore(text.view(), offset, words->rangeWordsBefore);
}

// Whether two groups are two numbers rather than a line's or a card's: both are years, in either
// order ("1990-2000", "1939-1945", "1990-1951"), or they count up and an end is round, as a
// range's most often is ("1500-1750", "1024-5000", "5900-5999", "0900-1700"), or a word before
// them numbers pages or lines or opens a range ("pp. 2345-2367"). Two a zero leads are codes
// already, each said digit by digit as it is alone ("0241-0376").
bool areNumbers(const ScannedText& text, std::size_t offset, const std::string& first,
                const std::string& second) {
    if ((isYear(first) && isYear(second)) || (first.front() == '0' && second.front() == '0')) {
        return true;
    }
    return second > first &&
           (first.back() == '0' || second.back() == '0' || rangeWordBefore(text, offset));
}

}  // namespace
}  // namespace digit_group_scanning

std::optional<NumberForm> fourDigitGroupsAt(const ScannedText& text, std::size_t offset) {
    using namespace digit_group_scanning;
    auto found = groupsAt(text, offset);
    if (!found) {
        return std::nullopt;
    }
    auto& [groups, end] = *found;
    if (groups.size() < 2 || !groupsStandAlone(text, offset, end, groups.back()) ||
        (groups.size() == 2 && areNumbers(text, offset, groups[0], groups[1]))) {
        return std::nullopt;
    }
    return formOf(offset, end, Telephone{.groups = std::move(groups)});
}

}  // namespace sonavex::Numbers
