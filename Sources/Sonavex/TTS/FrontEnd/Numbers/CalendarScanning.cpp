#include "Sonavex/TTS/FrontEnd/Numbers/CalendarScanning.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/NumberParsing.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"

namespace sonavex::Numbers {

namespace calendar_scanning {
namespace {

// The value of a run of one or two digits (shortRunAt, exactRunAt), which holds at least one: a
// clock time's hours and minutes are read at nearly every number of one or two digits, without
// the C library's parse.
int valueOfShortRun(const DigitRun& run) {
    return *platform::text::wholeNumber<int>(run.digits);
}

bool isDateSeparator(char32_t scalar) {
    return scalar == U'-' || scalar == U'/' || scalar == U'.';
}

// Whether one of the writing's middle dots, which part the numbers of a day's name ("3·15"),
// stands at the offset: after a four-digit year they part a date's ("2019·2·10").
bool isDayNameMarkAt(const ScannedText& text, std::size_t offset) {
    const PairWords* pairs = text.writing().pairWords;
    if (pairs == nullptr) {
        return false;
    }
    const std::string_view rest = text.view().substr(offset);
    return std::ranges::any_of(pairs->nameMarks,
                               [rest](std::string_view mark) { return rest.starts_with(mark); });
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

// Where the first of the ASCII symbols that stands whole at the offset ends, past the marks its
// letters carry: no letter goes on after it, nor a digit unless `digitMayFollow`. The offset
// when none does.
std::size_t symbolEnd(const ScannedText& text, std::size_t offset,
                      std::initializer_list<std::string_view> symbols,
                      bool digitMayFollow = false) {
    for (const std::string_view symbol : symbols) {
        std::size_t end = offset;
        for (const char letter : symbol) {
            const Character character = text.at(end);
            if (character.scalar != static_cast<unsigned char>(letter)) {
                end = offset;
                break;
            }
            end += character.length;
        }
        if (end != offset && !isAlphabetLetter(text.scalarAt(end)) &&
            (digitMayFollow || !text.hasDigitAt(end))) {
            return end;
        }
    }
    return offset;
}

// Whether "min" or "mn", a minute's symbol, stands at the offset after at most one blank: "2 h
// 30 min" is a span of hours and minutes.
bool minuteSymbolAt(const ScannedText& text, std::size_t offset) {
    const std::size_t symbol = offset + text.blankLengthAt(offset);
    return symbolEnd(text, symbol, {"min", "mn"}) != symbol;
}

// Where "h" or "hs", an hour's symbol, ends when it stands whole after a clock time that ends at
// the offset, right after it or after one blank ("21:00 h", "9:30h", "10:45 hs": the time says
// its hours already); else the offset.
std::size_t hourSymbolAfter(const ScannedText& text, std::size_t offset) {
    const std::size_t symbol = offset + text.blankLengthAt(offset);
    const std::size_t end = symbolEnd(text, symbol, {"hs", "h"});
    return end == symbol ? offset : end;
}

// One or two digits to 59 after one blank or none from the offset, and one of the symbols of
// their unit standing whole (a digit may follow with `digitMayFollow`): their value and where
// the symbol ends.
std::optional<std::pair<int, std::size_t>> countWithSymbolAt(
    const ScannedText& text, std::size_t offset, std::initializer_list<std::string_view> symbols,
    bool digitMayFollow = false) {
    const auto digits = text.shortRunAt(offset + text.blankLengthAt(offset), 2);
    if (!digits) {
        return std::nullopt;
    }
    const std::size_t end = symbolEnd(text, digits->end, symbols, digitMayFollow);
    const int count = valueOfShortRun(*digits);
    if (end == digits->end || count > 59) {
        return std::nullopt;
    }
    return std::pair(count, end);
}

// Hours, "h", one blank or none, minutes of one or two digits and "m", "min" or "mn" at the
// offset, and seconds with "s" or "sec" after them if written ("12h02m", "1h30min", "2h 15m",
// "02h 00m 00s"): a span of hours and minutes, whatever the hours.
std::optional<NumberForm> hoursAndMinutesAt(const ScannedText& text, std::size_t offset,
                                            const DigitRun& hours) {
    const auto minutes = countWithSymbolAt(text, text.after(hours.end), {"min", "mn", "m"}, true);
    if (!minutes) {
        return std::nullopt;
    }
    ClockTime span;
    span.hours = valueOfShortRun(hours);
    span.minutes = minutes->first;
    span.hourMark = true;
    span.span = true;
    std::size_t end = minutes->second;
    if (const auto seconds = countWithSymbolAt(text, end, {"sec", "s"})) {
        span.seconds = seconds->first;
        end = seconds->second;
    } else if (text.hasDigitAt(end)) {
        // Digits glued to the minutes' symbol that are no seconds: "1h30m5" is no span.
        return std::nullopt;
    }
    return formOf(offset, end, span);
}

// The hours, a point, two-digit minutes and an hour's symbol after them ("10.45 h", "9.30hs"),
// in a writing whose decimal mark is the comma, where such a point parts no decimals: the time
// the symbol names.
std::optional<NumberForm> hourPointMinutesAt(const ScannedText& text, std::size_t offset,
                                             const DigitRun& hours, const Character& mark,
                                             ClockTime& time) {
    if (mark.scalar != U'.' || text.writing().decimalMark != DecimalMark::comma ||
        time.hours > 24) {
        return std::nullopt;
    }
    const auto minutes = text.exactRunAt(hours.end + mark.length, 2);
    if (!minutes || valueOfShortRun(*minutes) > 59) {
        return std::nullopt;
    }
    const std::size_t end = hourSymbolAfter(text, minutes->end);
    if (end == minutes->end) {
        return std::nullopt;
    }
    time.minutes = valueOfShortRun(*minutes);
    return formOf(offset, end, time);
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
    time.minutes = valueOfShortRun(*minutes);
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
        if (!minutes || valueOfShortRun(*minutes) > 59) {
            return std::nullopt;
        }
        time.minutes = valueOfShortRun(*minutes);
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
// an hour's "h" after such minutes ("10.45 h"), or a blank and "h" ("17 h 30"). Most numbers
// have none of these after them.
bool mayStartClockTime(const ScannedText& text, std::size_t end) {
    const Character mark = text.at(end);
    if (mark.scalar == U':' || mark.scalar == fullWidthColon || mark.scalar == U'h') {
        return true;
    }
    if (mark.scalar == U'.') {
        const std::size_t minutesStart = end + mark.length;
        const DigitSpan minutes = text.spanAt(minutesStart, 3);
        const char32_t next = text.scalarAt(minutes.end + text.blankLengthAt(minutes.end));
        return minutes.count == 2 && (isMeridiemLetter(next) || next == U'h');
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
            return std::pair(valueOfShortRun(*digits), digits->end + mark.size());
        }
    }
    return std::nullopt;
}

// The letters a time zone's offset is written after: universal time and Greenwich's.
constexpr std::array<std::string_view, 2> universalTimes = {"UTC", "GMT"};

// The most hours a time zone is ahead of or behind universal time.
constexpr int mostOffsetHours = 14;

// Whether "UTC" or "GMT" ends at the offset, with no letter or digit before it.
bool universalTimeEndsAt(const ScannedText& text, std::size_t end) {
    const std::string_view view = text.view();
    return std::ranges::any_of(universalTimes, [&](std::string_view letters) {
        if (end < letters.size() || view.substr(end - letters.size(), letters.size()) != letters) {
            return false;
        }
        const auto before = text.before(end - letters.size());
        return !before || (!isAlphabetLetter(*before) && !digitValue(*before));
    });
}

// Whether the two digits end a span of years from the four-digit year before them: the last two
// digits of the year after it ("2010-11", "1999-00"), as a season is written.
bool endsSpanOfYears(std::string_view year, std::string_view twoDigits) {
    const int next = (std::stoi(std::string(year)) + 1) % 100;
    return std::stoi(std::string(twoDigits)) == next;
}

// A four-digit year from 1000 to 2099, a hyphen or a slash and the month's two digits from 01 to
// 12 ("2019-07", "2020/08"), with no letter, digit or joining mark before the year, nothing that
// goes on with digits after the month, and no span of years ("2010-11"): a year and a month.
std::optional<NumberForm> yearAndMonthAt(const ScannedText& text, std::size_t offset,
                                         const DigitSpan& yearSpan, const Character& separator) {
    const std::size_t monthStart = yearSpan.end + separator.length;
    const auto month = text.exactRunAt(monthStart, 2);
    if ((separator.scalar != U'-' && separator.scalar != U'/') || !month ||
        !text.endsWhole(month->end)) {
        return std::nullopt;
    }
    if (const auto before = text.before(offset);
        before && (isAlphabetLetter(*before) || digitValue(*before) || isDateSeparator(*before) ||
                   *before == U':')) {
        return std::nullopt;
    }
    const DigitRun year = text.runAt(offset, 4);
    Date date{.year = std::stoi(year.digits),
              .month = std::stoi(month->digits),
              .day = 1,
              .yearDigits = year.digits,
              .yearFirst = true,
              .parts = DateParts::yearAndMonth};
    if (date.year < 1000 || date.year > 2099 || date.month < 1 || date.month > 12 ||
        endsSpanOfYears(year.digits, month->digits)) {
        return std::nullopt;
    }
    return formOf(offset, month->end, std::move(date));
}

// A month's two digits right after a year's 年 with no 月 after them ("2020年08"): 01 to 09, a
// zero leading them as a month's do, where no digit, 日 or 号 follows; 10 to 12 only where
// nothing goes on after them but a blank, punctuation or the text's end, since such digits may
// count what follows them. Their value and where they end.
std::optional<std::pair<int, std::size_t>> unmarkedMonthAt(const ScannedText& text,
                                                           std::size_t offset) {
    const auto digits = text.exactRunAt(offset, 2);
    if (!digits) {
        return std::nullopt;
    }
    const int month = valueOfShortRun(*digits);
    const std::string_view rest = text.view().substr(digits->end);
    if (month < 1 || month > 12 || std::ranges::any_of(dayMarks, [rest](std::string_view mark) {
            return rest.starts_with(mark);
        })) {
        return std::nullopt;
    }
    const char32_t next = text.scalarAt(digits->end);
    const bool standsAlone = rest.empty() || text.blankLengthAt(digits->end) > 0 ||
                             isLineBreak(next) || platform::text::isPunctuation(next);
    if (digits->digits.front() != '0' && !standsAlone) {
        return std::nullopt;
    }
    return std::pair(month, digits->end);
}

}  // namespace
}  // namespace calendar_scanning

std::optional<NumberForm> dateAt(const ScannedText& text, std::size_t offset) {
    // The first two numbers' sizes and separators are checked before their digits are copied.
    using namespace calendar_scanning;
    const DigitSpan firstSpan = text.spanAt(offset, 5);
    const Character separator = text.at(firstSpan.end);
    // Middle dots part a date only after its year: before, they name a day ("3·15").
    const bool middleDots = firstSpan.count == 4 && isDayNameMarkAt(text, firstSpan.end);
    if ((firstSpan.count != 4 && firstSpan.count > 2) ||
        !(isDateSeparator(separator.scalar) || middleDots)) {
        return std::nullopt;
    }
    const std::size_t secondStart = firstSpan.end + separator.length;
    const DigitSpan secondSpan = text.spanAt(secondStart, 3);
    if (firstSpan.count == 4 && secondSpan.count == 2 &&
        text.scalarAt(secondSpan.end) != separator.scalar) {
        return yearAndMonthAt(text, offset, firstSpan, separator);
    }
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
        !text.endsWhole(end) ||
        (middleDots && isDayNameMarkAt(text, end) && text.hasDigitAt(text.after(end)))) {
        return std::nullopt;
    }
    return formOf(offset, end, std::move(date));
}

std::optional<NumberForm> zoneOffsetAt(const ScannedText& text, std::size_t offset) {
    using namespace calendar_scanning;
    const Character mark = text.at(offset);
    const bool plus = mark.scalar == U'+' || mark.scalar == 0xFF0B;
    if (!plus && !isMinusLike(mark.scalar)) {
        return std::nullopt;
    }
    std::size_t lettersEnd = offset;
    if (const auto before = text.before(offset); before && isAmountBlank(*before)) {
        lettersEnd = text.startBefore(offset);
    }
    if (!universalTimeEndsAt(text, lettersEnd)) {
        return std::nullopt;
    }
    const auto hours = text.shortRunAt(offset + mark.length, 2);
    if (!hours || valueOfShortRun(*hours) > mostOffsetHours) {
        return std::nullopt;
    }
    ZoneOffset zone{
        .sign = plus ? Sign::plus : Sign::minus, .hours = valueOfShortRun(*hours), .minutes = 0};
    std::size_t end = hours->end;
    if (const Character colon = text.at(end);
        colon.scalar == U':' || colon.scalar == fullWidthColon) {
        const auto minutes = text.exactRunAt(end + colon.length, 2);
        if (!minutes || valueOfShortRun(*minutes) > 59) {
            return std::nullopt;
        }
        zone.minutes = valueOfShortRun(*minutes);
        end = minutes->end;
    }
    if (!text.endsWhole(end)) {
        return std::nullopt;
    }
    return formOf(offset, end, zone);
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
    time.hours = calendar_scanning::valueOfShortRun(*hours);
    if (!colon && mark.scalar != U'h') {
        // An hour with its meridiem alone ("9am", "09 p.m."), or with minutes after a point and
        // then its meridiem ("9.30am") or its symbol ("10.45 h"), or with its mark and minutes
        // between blanks ("17 h 30").
        if (time.hours >= 1 && time.hours <= 12) {
            if (const auto meridiem =
                    calendar_scanning::hourWithMeridiemAt(text, offset, *hours, mark, time)) {
                return meridiem;
            }
        }
        if (const auto pointTime =
                calendar_scanning::hourPointMinutesAt(text, offset, *hours, mark, time)) {
            return pointTime;
        }
        return calendar_scanning::spacedHourMarkAt(text, offset, *hours, time);
    }
    if (!colon) {
        if (auto span = calendar_scanning::hoursAndMinutesAt(text, offset, *hours)) {
            return span;
        }
    }
    std::size_t end = 0;
    if (colon) {
        const auto minutes = text.exactRunAt(hours->end + mark.length, 2);
        if (!minutes) {
            return std::nullopt;
        }
        time.minutes = calendar_scanning::valueOfShortRun(*minutes);
        end = minutes->end;
        const Character secondMark = text.at(end);
        if (secondMark.scalar == mark.scalar) {
            if (const auto seconds = text.exactRunAt(end + secondMark.length, 2)) {
                time.seconds = calendar_scanning::valueOfShortRun(*seconds);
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
        time.minutes = calendar_scanning::valueOfShortRun(*minutes);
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
    } else if (const auto unmarked = unmarkedMonthAt(text, dateEnd)) {
        date.month = unmarked->first;
        dateEnd = unmarked->second;
    }
    date.written = text.view().substr(end, dateEnd - end);
    return date;
}

}  // namespace sonavex::Numbers
