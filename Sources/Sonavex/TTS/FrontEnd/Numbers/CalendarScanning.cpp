#include "Sonavex/TTS/FrontEnd/Numbers/CalendarScanning.h"

#include <algorithm>
#include <string>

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

}  // namespace calendar_scanning

std::optional<NumberForm> dateAt(const ScannedText& text, std::size_t offset) {
    const DigitRun first = text.runAt(offset, 5);
    const Character separator = text.at(first.end);
    if (!calendar_scanning::isDateSeparator(separator.scalar)) {
        return std::nullopt;
    }
    const auto second = text.shortRunAt(first.end + separator.length, 2);
    if (!second || text.scalarAt(second->end) != separator.scalar) {
        return std::nullopt;
    }
    const std::size_t thirdStart = second->end + separator.length;
    Date date;
    std::size_t end = 0;
    if (first.digits.size() == 4) {
        const auto third = text.shortRunAt(thirdStart, 2);
        if (!third) {
            return std::nullopt;
        }
        date.yearFirst = true;
        date.yearDigits = first.digits;
        date.month = std::stoi(second->digits);
        date.day = std::stoi(third->digits);
        end = third->end;
    } else if (first.digits.size() <= 2) {
        const auto third = text.exactRunAt(thirdStart, 4);
        if (!third) {
            return std::nullopt;
        }
        const int a = std::stoi(first.digits);
        const int b = std::stoi(second->digits);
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
    } else {
        return std::nullopt;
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
    const auto hours = text.shortRunAt(offset, 2);
    if (!hours) {
        return std::nullopt;
    }
    const Character mark = text.at(hours->end);
    ClockTime time;
    time.hours = std::stoi(hours->digits);
    std::size_t end = 0;
    if (mark.scalar == U':' || mark.scalar == fullWidthColon) {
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
        if (time.hours >= 1 && time.hours <= 12 && hours->digits.front() != '0') {
            end = calendar_scanning::meridiemAfter(text, end, time);
        }
    } else if (mark.scalar == U'h') {
        const auto minutes = text.exactRunAt(hours->end + 1, 2);
        if (!minutes || isAlphabetLetter(text.scalarAt(minutes->end))) {
            return std::nullopt;
        }
        time.minutes = std::stoi(minutes->digits);
        time.hourMark = true;
        end = minutes->end;
    } else {
        return std::nullopt;
    }
    if (time.hours > 24 || time.minutes > 59 || (time.seconds && *time.seconds > 59)) {
        return std::nullopt;
    }
    return formOf(offset, end, time);
}

}  // namespace sonavex::Numbers
