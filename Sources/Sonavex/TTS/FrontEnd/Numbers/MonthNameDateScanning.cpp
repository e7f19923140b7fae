#include "Sonavex/TTS/FrontEnd/Numbers/MonthNameDateScanning.h"

#include <array>
#include <string>
#include <utility>

#include "Platform/Text/ASCIICharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MonthWords.h"

namespace sonavex::Numbers {

namespace month_name_date_scanning {
namespace {

// The most letters a month's name is looked through for: the longest name of any table
// («septiembre») and a little more, so that the look back from a day is short whatever stands
// before it.
constexpr std::size_t longestName = 12;

bool isSeparator(char32_t scalar) {
    return scalar == U'-' || scalar == U'/' || scalar == U'.';
}

using platform::text::isASCIILetter;

// Whether a month's name may be joined to the digits at the offset, told from the bytes around
// them before anything is decoded: a separator and an ASCII letter after the digits, or an ASCII
// letter and a separator before them. Every name of the tables starts and ends with an ASCII
// letter.
bool mayJoinName(std::string_view text, std::size_t offset, std::size_t digitsEnd) {
    const auto separatorAt = [text](std::size_t at) {
        return at < text.size() && (text[at] == '-' || text[at] == '/' || text[at] == '.');
    };
    return (separatorAt(digitsEnd) && digitsEnd + 1 < text.size() &&
            isASCIILetter(text[digitsEnd + 1])) ||
           (offset >= 2 && separatorAt(offset - 1) && isASCIILetter(text[offset - 2]));
}

// A month's name: the month and where the name starts and ends.
struct NamedMonth {
    int month = 1;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The month a word of letters of at most `longestName` names.
std::optional<NamedMonth> monthOf(const ScannedText& text, std::size_t start, std::size_t end) {
    const auto month =
        monthNamed(*text.writing().monthWords, text.view().substr(start, end - start));
    if (!month) {
        return std::nullopt;
    }
    return NamedMonth{.month = *month, .start = start, .end = end};
}

// The name of a month that starts at the offset and ends before no letter.
std::optional<NamedMonth> monthNameAt(const ScannedText& text, std::size_t offset) {
    std::size_t end = offset;
    for (std::size_t letters = 0; isAlphabetLetter(text.scalarAt(end)); ++letters) {
        if (letters == longestName) {
            return std::nullopt;
        }
        end = text.after(end);
    }
    return end == offset ? std::nullopt : monthOf(text, offset, end);
}

// The name of a month that ends at the offset and starts after no letter or digit.
std::optional<NamedMonth> monthNameBefore(const ScannedText& text, std::size_t end) {
    std::size_t start = end;
    for (std::size_t letters = 0; start > 0; ++letters) {
        const auto before = text.before(start);
        if (!before || !isAlphabetLetter(*before)) {
            break;
        }
        if (letters == longestName) {
            return std::nullopt;
        }
        start = text.startBefore(start);
    }
    const auto before = text.before(start);
    if (start == end || (before && digitValue(*before))) {
        return std::nullopt;
    }
    return monthOf(text, start, end);
}

constexpr std::array<int, 12> longestDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Nothing joins the date to more: no letter or digit right before its start, nor a separator
// with a digit or letter before it, and no letter or digit after its end, nor digits joined to
// it.
constexpr Joining joinedBefore{
    .beside = isLetterOrAnyDigit,
    .mark = [](char32_t scalar) { return isSeparator(scalar) || scalar == U':'; },
    .beyond = isLetterOrAnyDigit,
};
constexpr Joining joinedAfter{.beside = isLetterOrAnyDigit, .mark = isJoint, .beyond = isAnyDigit};

// The date of the day's and the year's digits and the month, where they make one.
std::optional<NumberForm> dateOf(const ScannedText& text, std::size_t start, std::size_t end,
                                 const DigitRun& day, DigitRun year, int month, bool yearFirst) {
    const int dayValue = std::stoi(day.digits);
    const int yearValue = std::stoi(year.digits);
    if (dayValue < 1 || dayValue > longestDays[static_cast<std::size_t>(month - 1)] ||
        yearValue < 1000 || !standsAlone(text, start, end, joinedBefore, joinedAfter)) {
        return std::nullopt;
    }
    return formOf(start, end,
                  Date{.year = yearValue,
                       .month = month,
                       .day = dayValue,
                       .yearDigits = std::move(year.digits),
                       .yearFirst = yearFirst});
}

}  // namespace
}  // namespace month_name_date_scanning

std::optional<NumberForm> monthNameDateAt(const ScannedText& text, std::size_t offset) {
    using namespace month_name_date_scanning;
    const DigitSpan lead = text.spanAt(offset, 5);
    if (text.writing().monthWords == nullptr || (lead.count > 2 && lead.count != 4) ||
        !mayJoinName(text.view(), offset, lead.end)) {
        return std::nullopt;
    }
    const char32_t separator = text.scalarAt(lead.end);
    if (isSeparator(separator)) {
        // The day or the year, the name, and the year or the day after the same separator.
        const auto name = monthNameAt(text, text.after(lead.end));
        if (name && text.scalarAt(name->end) == separator) {
            const std::size_t thirdStart = text.after(name->end);
            const DigitRun first = text.runAt(offset, lead.count);
            if (lead.count == 4) {
                if (const auto day = text.shortRunAt(thirdStart, 2)) {
                    return dateOf(text, offset, day->end, *day, first, name->month, true);
                }
            } else if (const auto year = text.exactRunAt(thirdStart, 4)) {
                return dateOf(text, offset, year->end, first, *year, name->month, false);
            }
        }
    }
    // The name, the day and the year: the name and a separator before the day.
    const auto before = text.before(offset);
    if (lead.count > 2 || !before || !isSeparator(*before) || separator != *before) {
        return std::nullopt;
    }
    const auto name = monthNameBefore(text, text.startBefore(offset));
    const auto year = name ? text.exactRunAt(text.after(lead.end), 4) : std::nullopt;
    if (!year) {
        return std::nullopt;
    }
    return dateOf(text, name->start, year->end, text.runAt(offset, lead.count), *year, name->month,
                  false);
}

}  // namespace sonavex::Numbers
