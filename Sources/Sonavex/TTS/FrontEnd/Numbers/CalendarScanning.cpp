#include "Sonavex/TTS/FrontEnd/Numbers/CalendarScanning.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace sonavex::Numbers {

namespace calendar_scanning {

bool isDateSeparator(char32_t scalar) {
    return scalar == U'-' || scalar == U'/' || scalar == U'.';
}

// "am", "a.m.", "AM", "p.m" after at most one blank: where it ends, or `end` when none is.
std::size_t meridiemAfter(const ScannedText& text, std::size_t end, ClockTime& time) {
    const std::size_t letter = end + text.blankLengthAt(end);
    const std::string_view rest = text.view().substr(std::min(letter, text.view().size()));
    if (rest.empty() || std::string_view("AaPp").find(rest.front()) == std::string_view::npos) {
        return end;
    }
    std::size_t length = 0;
    if (rest.size() >= 2 && (rest[1] == 'M' || rest[1] == 'm')) {
        length = 2;
    } else if (rest.size() >= 3 && rest[1] == '.' && (rest[2] == 'M' || rest[2] == 'm')) {
        length = rest.size() >= 4 && rest[3] == '.' ? 4 : 3;
    }
    if (length == 0 ||
        (length < rest.size() && isAlphabetLetter(characterAt(rest, length).scalar))) {
        return end;
    }
    time.meridiem = rest.front() == 'A' || rest.front() == 'a' ? Meridiem::am : Meridiem::pm;
    time.meridiemAsWritten = text.view().substr(end, letter + length - end);
    return letter + length;
}

// Whether "min" or "mn", a minute's symbol, stands at the offset after at most one blank: "2 h
// 30 min" is a span of hours and minutes.
bool minuteSymbolAt(const ScannedText& text, std::size_t offset) {
    const std::string_view rest = text.view().substr(offset + text.blankLengthAt(offset));
    for (const std::string_view symbol : {"min", "mn"}) {
        if (rest.starts_with(symbol) &&
            !isAlphabetLetter(characterAt(rest, symbol.size()).scalar)) {
            return true;
        }
    }
    return false;
}

// Where "h", an hour's symbol, ends when it stands whole after a clock time that ends at the
// offset, right after it or after one blank ("21:00 h", "9:30h": the time says its hours
// already); else the offset.
std::size_t hourSymbolAfter(const ScannedText& text, std::size_t offset) {
    const std::size_t mark = offset + text.blankLengthAt(offset);
    const std::size_t markEnd = text.after(mark);
    if (text.scalarAt(mark) != U'h' || isAlphabetLetter(text.scalarAt(markEnd)) ||
        text.hasDigitAt(markEnd)) {
        return offset;
    }
    return markEnd;
}

// The hours, a blank, "h", a blank and two-digit minutes at the offset ("17 h 30"), with no
// letter or digit after them, nor a minute's symbol.
std::optional<NumberForm> spacedHourMarkAt(const ScannedText& text, std::size_t offset,
                                           const DigitRun& hours, ClockTime& time) {
    const std::size_t blank = text.blankLengthAt(hours.end);
    const std::size_t mark = hours.end + blank;
    if (blank == 0 || text.scalarAt(mark) != U'h') {
        return std::nullopt;
    }
    const std::size_t markEnd = text.after(mark);
    const std::size_t secondBlank = text.blankLengthAt(markEnd);
    const auto minutes =
        secondBlank > 0 ? text.exactRunAt(markEnd + secondBlank, 2) : std::optional<DigitRun>();
    if (!minutes || isAlphabetLetter(text.scalarAt(minutes->end)) ||
        !text.endsWhole(minutes->end) || minuteSymbolAt(text, minutes->end) || time.hours > 24) {
        return std::nullopt;
    }
    time.minutes = std::stoi(minutes->digits);
    time.hourMark = true;
    if (time.minutes > 59) {
        return std::nullopt;
    }
    return formOf(offset, minutes->end, time);
}

// The hours at the offset, with two-digit minutes after a point or not, and then a meridiem,
// which a clock time without a colon needs ("9am", "9 p.m.", "9.30am", "10.15 pm"): minutes
// after a point with no meridiem are decimals.
std::optional<NumberForm> hourWithMeridiemAt(const ScannedText& text, std::size_t offset,
                                             const DigitRun& hours, const Character& mark,
                                             ClockTime& time) {
    std::size_t end = hours.end;
    if (mark.scalar == U'.') {
        const auto minutes = text.exactRunAt(hours.end + mark.length, 2);
        if (!minutes || std::stoi(minutes->digits) > 59) {
            return std::nullopt;
        }
        time.minutes = std::stoi(minutes->digits);
        end = minutes->end;
    }
    const std::size_t meridiemEnd = meridiemAfter(text, end, time);
    if (meridiemEnd == end) {
        return std::nullopt;
    }
    return formOf(offset, meridiemEnd, time);
}

bool isMeridiemLetter(char32_t scalar) {
    return scalar == U'a' || scalar == U'A' || scalar == U'p' || scalar == U'P';
}

// Whether the hours of one or two digits that end at `end` may start a clock time, told from the
// characters after them before any digit is copied: a colon or "h" after them, or a meridiem
// after at most one blank, right after them or after a point and two digits ("9am", "9.30 pm"),
// or a blank and "h" ("17 h 30"). Most numbers have none of these after them.
bool mayStartClockTime(const ScannedText& text, std::size_t end) {
    const Character mark = text.at(end);
    if (mark.scalar == U':' || mark.scalar == fullWidthColon || mark.scalar == U'h') {
        return true;
    }
    if (mark.scalar == U'.') {
        const std::size_t minutesStart = end + mark.length;
        const DigitSpan minutes = text.spanAt(minutesStart, 3);
        return minutes.count == 2 &&
               isMeridiemLetter(text.scalarAt(minutes.end + text.blankLengthAt(minutes.end)));
    }
    const std::size_t blank = text.blankLengthAt(end);
    const char32_t next = text.scalarAt(end + blank);
    return isMeridiemLetter(next) || (blank > 0 && next == U'h');
}

constexpr std::string_view yearMark = "年";
constexpr std::array<std::string_view, 1> monthMarks = {"月"};
constexpr std::array<std::string_view, 2> dayMarks = {"日", "号"};

// Four digits with nothing else written with them: no sign, grouping, decimals, fraction,
// currency or unit, and none drawn as look-alikes.
bool isPlainYear(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return quantity.whole.size() == 4 && amount.sign == Sign::none && !amount.currency &&
           amount.unit == Unit::none && !quantity.grouped && !quantity.decimals &&
           !quantity.fraction && quantity.style == NumeralStyle::plain;
}

// One or two digits at the offset with one of the marks right after them: their value and where
// the mark ends.
std::optional<std::pair<int, std::size_t>> markedPartAt(const ScannedText& text, std::size_t offset,
                                                        std::span<const std::string_view> marks) {
    const auto digits = text.shortRunAt(offset, 2);
    if (!digits) {
        return std::nullopt;
    }
    const std::string_view rest = text.view().substr(digits->end);
    for (const std::string_view mark : marks) {
        if (rest.starts_with(mark)) {
            return std::pair(std::stoi(digits->digits), digits->end + mark.size());
        }
    }
    return std::nullopt;
}

}  // namespace calendar_scanning

std::optional<NumberForm> dateAt(const ScannedText& text, std::size_t offset) {
    // The first two numbers' sizes and separators are checked before their digits are copied.
    const DigitSpan firstSpan = text.spanAt(offset, 5);
    const Character separator = text.at(firstSpan.end);
    if ((firstSpan.count != 4 && firstSpan.count > 2) ||
        !calendar_scanning::isDateSeparator(separator.scalar)) {
        return std::nullopt;
    }
    const std::size_t secondStart = firstSpan.end + separator.length;
    const DigitSpan secondSpan = text.spanAt(secondStart, 3);
    if (secondSpan.count == 0 || secondSpan.count > 2 ||
        text.scalarAt(secondSpan.end) != separator.scalar) {
        return std::nullopt;
    }
    const DigitRun first = text.runAt(offset, firstSpan.count);
    const DigitRun second = text.runAt(secondStart, secondSpan.count);
    // The second separator is stepped past with its own marks, not the first one's.
    const std::size_t thirdStart = text.after(second.end);
    Date date;
    std::size_t end = 0;
    if (first.digits.size() == 4) {
        const auto third = text.shortRunAt(thirdStart, 2);
        if (!third) {
            return std::nullopt;
        }
        date.yearFirst = true;
        date.yearDigits = first.digits;
        date.month = std::stoi(second.digits);
        date.day = std::stoi(third->digits);
        end = third->end;
    } else {
        const auto third = text.exactRunAt(thirdStart, 4);
        if (!third) {
            return std::nullopt;
        }
        const int a = std::stoi(first.digits);
        const int b = std::stoi(second.digits);
        const bool monthFirstFits = a >= 1 && a <= 12 && b >= 1 && b <= 31;
        const bool dayFirstFits = b >= 1 && b <= 12 && a >= 1 && a <= 31;
        if (!monthFirstFits && !dayFirstFits) {
            return std::nullopt;
        }
        const bool monthFirst = text.writing().dateOrder == DateOrder::monthFirst
                                    ? monthFirstFits
                                    : monthFirstFits && !dayFirstFits;
        date.month = monthFirst ? a : b;
        date.day = monthFirst ? b : a;
        date.yearDigits = third->digits;
        end = third->end;
    }
    date.year = std::stoi(date.yearDigits);
    if (date.year < 1000 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 ||
        !text.endsWhole(end)) {
        return std::nullopt;
    }
    return formOf(offset, end, std::move(date));
}

std::optional<NumberForm> clockTimeAt(const ScannedText& text, std::size_t offset) {
    const auto before = text.before(offset);
    if (before && (*before == U':' || *before == fullWidthColon)) {
        return std::nullopt;
    }
    const DigitSpan hoursSpan = text.spanAt(offset, 3);
    if (hoursSpan.count == 0 || hoursSpan.count > 2 ||
        !calendar_scanning::mayStartClockTime(text, hoursSpan.end)) {
        return std::nullopt;
    }
    const auto hours = text.shortRunAt(offset, 2);
    const Character mark = text.at(hours->end);
    const bool colon = mark.scalar == U':' || mark.scalar == fullWidthColon;
    ClockTime time;
    time.hours = std::stoi(hours->digits);
    if (!colon && mark.scalar != U'h') {
        // An hour with its meridiem alone ("9am", "09 p.m."), or with minutes after a point and
        // then its meridiem ("9.30am"), or with its mark and minutes between blanks ("17 h 30").
        if (time.hours >= 1 && time.hours <= 12) {
            if (const auto meridiem =
                    calendar_scanning::hourWithMeridiemAt(text, offset, *hours, mark, time)) {
                return meridiem;
            }
        }
        return calendar_scanning::spacedHourMarkAt(text, offset, *hours, time);
    }
    std::size_t end = 0;
    if (colon) {
        const auto minutes = text.exactRunAt(hours->end + mark.length, 2);
        if (!minutes) {
            return std::nullopt;
        }
        time.minutes = std::stoi(minutes->digits);
        end = minutes->end;
        const Character secondMark = text.at(end);
        if (secondMark.scalar == mark.scalar) {
            if (const auto seconds = text.exactRunAt(end + secondMark.length, 2)) {
                time.seconds = std::stoi(seconds->digits);
                end = seconds->end;
            }
        }
        if (!text.endsWhole(end)) {
            return std::nullopt;
        }
        // With its minutes an hour of a 12-hour clock may be written as zero for twelve ("00:30
        // am").
        if (time.hours <= 12) {
            end = calendar_scanning::meridiemAfter(text, end, time);
        }
        if (time.meridiem == Meridiem::none) {
            end = calendar_scanning::hourSymbolAfter(text, end);
        }
    } else {
        const auto minutes = text.exactRunAt(hours->end + mark.length, 2);
        if (!minutes || isAlphabetLetter(text.scalarAt(minutes->end))) {
            return std::nullopt;
        }
        time.minutes = std::stoi(minutes->digits);
        time.hourMark = true;
        end = minutes->end;
    }
    if (time.hours > 24 || time.minutes > 59 || (time.seconds && *time.seconds > 59)) {
        return std::nullopt;
    }
    return formOf(offset, end, time);
}

std::optional<MarkedDate> markedDateAfter(const ScannedText& text, const Amount& amount,
                                          std::size_t end) {
    using namespace calendar_scanning;
    if (!isPlainYear(amount) || !text.view().substr(end).starts_with(yearMark)) {
        return std::nullopt;
    }
    std::size_t dateEnd = end + yearMark.size();
    MarkedDate date;
    if (const auto month = markedPartAt(text, dateEnd, monthMarks)) {
        date.month = month->first;
        dateEnd = month->second;
        if (const auto day = markedPartAt(text, dateEnd, dayMarks)) {
            date.day = day->first;
            dateEnd = day->second;
        }
    }
    date.written = text.view().substr(end, dateEnd - end);
    return date;
}

}  // namespace sonavex::Numbers
