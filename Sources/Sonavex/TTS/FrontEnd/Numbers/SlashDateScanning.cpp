#include "Sonavex/TTS/FrontEnd/Numbers/SlashDateScanning.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Sonavex/TTS/FrontEnd/Numbers/CalendarScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FractionInContext.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace slash_dates {
namespace {

// A month and a day, each of one or two digits, around a slash.
struct MonthAndDay {
    int month = 0;
    int day = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    // Whether the day was written first in a writing that puts the month first ("27/3").
    bool dayWrittenFirst = false;

    bool before(const MonthAndDay& other) const {
        return month < other.month || (month == other.month && day < other.day);
    }
};

// The value of one or two digits from the offset and where they end; none where no digit or more
// than two stand there.
std::optional<std::pair<int, std::size_t>> shortNumberAt(std::string_view text,
                                                         std::size_t offset) {
    int value = 0;
    std::size_t end = offset;
    std::size_t count = 0;
    while (const auto digit = digitAt(text, end)) {
        value = value * 10 + digit->first;
        end += digit->second;
        if (++count > 2) {
            return std::nullopt;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    return std::pair(value, end);
}

// Two short numbers around a slash from the offset, with no slash or digit after them, the first
// as the month and the second as the day whatever their values.
std::optional<MonthAndDay> shortPairAt(std::string_view text, std::size_t offset) {
    const auto month = shortNumberAt(text, offset);
    if (!month || month->second >= text.size() || text[month->second] != '/') {
        return std::nullopt;
    }
    const auto day = shortNumberAt(text, month->second + 1);
    if (!day || (day->second < text.size() && text[day->second] == '/')) {
        return std::nullopt;
    }
    return MonthAndDay{month->first, day->first, offset, day->second};
}

// The month and day from the offset: such a pair, month first, that a calendar has.
std::optional<MonthAndDay> monthAndDayAt(std::string_view text, std::size_t offset) {
    const auto pair = shortPairAt(text, offset);
    if (!pair || pair->month < 1 || pair->month > 12 || pair->day < 1 || pair->day > 31) {
        return std::nullopt;
    }
    return pair;
}

// Where the digits that end at the offset start; the offset itself when no digit ends there.
std::size_t digitsStart(std::string_view text, std::size_t offset) {
    while (offset > 0) {
        const std::size_t start = previousStart(text, offset);
        if (!digitAt(text, start)) {
            break;
        }
        offset = start;
    }
    return offset;
}

// The pair that ends at the offset, none where no such pair does, or it goes on with digits or
// a slash before it.
std::optional<MonthAndDay> shortPairEndingAt(std::string_view text, std::size_t end) {
    const std::size_t dayStart = digitsStart(text, end);
    if (dayStart == end || dayStart == 0 || text[dayStart - 1] != '/') {
        return std::nullopt;
    }
    const std::size_t monthStart = digitsStart(text, dayStart - 1);
    const auto before = characterBefore(text, monthStart);
    if (monthStart == dayStart - 1 || (before && *before == U'/')) {
        return std::nullopt;
    }
    const auto pair = shortPairAt(text, monthStart);
    return pair && pair->end == end ? pair : std::nullopt;
}

// The month and day, month first, that end at the offset.
std::optional<MonthAndDay> monthAndDayEndingAt(std::string_view text, std::size_t end) {
    const auto pair = shortPairEndingAt(text, end);
    return pair ? monthAndDayAt(text, pair->start) : std::nullopt;
}

// The length of the first of the words the text starts with; 0 when it starts with none.
std::size_t wordLengthAt(std::string_view text, std::span<const std::string_view> words) {
    const auto word = std::ranges::find_if(
        words, [text](std::string_view candidate) { return text.starts_with(candidate); });
    return word == words.end() ? 0 : word->size();
}

bool measuredBefore(std::string_view text, std::size_t start, const PairWords& words) {
    const std::string_view before = text.substr(0, start);
    return std::ranges::any_of(words.measuringWordsBefore,
                               [before](std::string_view word) { return before.ends_with(word); });
}

// A pair before a word that dates it: a date, unless such a pair after the word makes no later
// date ("1/3から1/2").
bool datedByWordAfter(std::string_view text, const MonthAndDay& pair, const PairWords& words) {
    const std::size_t dating = wordLengthAt(text.substr(pair.end), words.datingWordsAfter);
    if (dating == 0) {
        return false;
    }
    const std::size_t next = pair.end + dating;
    const auto nextNumber = shortNumberAt(text, next);
    if (!nextNumber || nextNumber->second >= text.size() || text[nextNumber->second] != '/') {
        return true;
    }
    const auto following = monthAndDayAt(text, next);
    return following && pair.before(*following);
}

// A pair after an earlier date and a word that dates it ("1/5から1/10"): the span's end.
bool endsSpanOfDates(std::string_view text, const MonthAndDay& pair, const PairWords& words) {
    for (const std::string_view word : words.datingWordsAfter) {
        if (!text.substr(0, pair.start).ends_with(word)) {
            continue;
        }
        const auto first = monthAndDayEndingAt(text, pair.start - word.size());
        return first && first->before(pair) && !measuredBefore(text, first->start, words);
    }
    return false;
}

// The days of each month, the 29th of February among them.
constexpr std::array<int, 12> daysInMonth = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isDayOfMonth(const MonthAndDay& date) {
    return date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= daysInMonth[static_cast<std::size_t>(date.month - 1)];
}

// The pair at the offset read in the writing's order, where it is a day the month has; in a
// writing that puts the month first, read day first where only that order is a day a month has
// ("27/3", whose 27 can be no month); none else, nor where digits or a joining mark stand right
// before it or digits go on after it.
std::optional<MonthAndDay> dayOfMonthAt(const ScannedText& text, std::size_t offset) {
    const auto pair = shortPairAt(text.view(), offset);
    if (!pair || !text.endsWhole(pair->end)) {
        return std::nullopt;
    }
    MonthAndDay date = *pair;
    const bool dayFirst = text.writing().dateOrder == DateOrder::dayFirst;
    if (dayFirst) {
        std::swap(date.month, date.day);
    }
    if (isDayOfMonth(date)) {
        return date;
    }
    if (dayFirst) {
        return std::nullopt;
    }
    std::swap(date.month, date.day);
    date.dayWrittenFirst = true;
    return isDayOfMonth(date) ? std::optional(date) : std::nullopt;
}

// The same, for the pair that ends at the offset.
std::optional<MonthAndDay> dayOfMonthEndingAt(const ScannedText& text, std::size_t end) {
    const auto pair = shortPairEndingAt(text.view(), end);
    return pair ? dayOfMonthAt(text, pair->start) : std::nullopt;
}

bool joinsNumbers(char32_t scalar) {
    return scalar == U'/' || scalar == U'-' || scalar == U'.' || scalar == U':' || scalar == U',';
}

// The pair that a span's closing word, blanks on its line around it, and a second pair follow.
bool opensSpan(const ScannedText& text, const MonthAndDay& pair, const PairWords& words) {
    const WordAfterNumber closer = wordAfterNumber(text.view(), pair.end);
    if (closer.kind != WordAfterNumber::Kind::word || !listsWord(words.spanClosers, closer.word)) {
        return false;
    }
    const std::size_t next = closer.wordEnd() + text.blankLengthAt(closer.wordEnd());
    return next > closer.wordEnd() && text.hasDigitAt(next) && dayOfMonthAt(text, next);
}

// The pair after a span's closing word that ends a span from an earlier pair and its opening
// word.
bool closesSpan(const ScannedText& text, const LetterWord& closer, const PairWords& words) {
    std::size_t end = closer.start;
    while (end > 0 && text.before(end) && isAmountBlank(*text.before(end))) {
        end = text.startBefore(end);
    }
    if (end == closer.start) {
        return false;
    }
    const auto first = dayOfMonthEndingAt(text, end);
    return first && listsWord(words.spanOpeners, letterWordBefore(text.view(), first->start).word);
}

// Whether a deadline's word stands before the offset, past a colon and the words that link it
// to a day ("Due 3/4", "Deadline: 3/4", «entrega el 15/11»).
bool followsDeadline(const ScannedText& text, std::size_t offset, const PairWords& words) {
    constexpr int mostLinks = 3;
    std::size_t at = offset;
    while (at > 0 && text.before(at) && isAmountBlank(*text.before(at))) {
        at = text.startBefore(at);
    }
    if (at > 0 && text.before(at) == U':') {
        at = text.startBefore(at);
    }
    LetterWord before = letterWordBefore(text.view(), at);
    for (int links = 0; links < mostLinks && listsWord(words.deadlineLinks, before.word); ++links) {
        before = letterWordBefore(text.view(), before.start);
    }
    return listsWord(words.deadlineWords, before.word);
}

// Whether a clock time follows the offset, past the blanks on its line and at most two words
// that link it: hours and minutes as the scanner finds a clock time ("10:30", "10am", «9 h
// 30»), or hours and an hour's "h" standing whole («à 9 h»).
bool clockTimeFollows(const ScannedText& text, std::size_t end, const PairWords& words) {
    constexpr int mostLinks = 2;
    WordAfterNumber after = wordAfterNumber(text.view(), end);
    for (int links = 0; links < mostLinks && after.kind == WordAfterNumber::Kind::word &&
                        listsWord(words.timeLinks, after.word);
         ++links) {
        after = wordAfterNumber(text.view(), after.wordEnd());
    }
    if (after.kind != WordAfterNumber::Kind::other || !text.hasDigitAt(after.start)) {
        return false;
    }
    if (clockTimeAt(text, after.start)) {
        return true;
    }
    const auto hours = text.shortRunAt(after.start, 2);
    if (!hours || std::stoi(hours->digits) > 24) {
        return false;
    }
    const std::size_t mark = hours->end + text.blankLengthAt(hours->end);
    return text.scalarAt(mark) == U'h' && !isAlphabetLetter(text.scalarAt(text.after(mark)));
}

// Whether the hours of a clock time follow the offset after the article of hours, past the
// blanks on its line and at most two words that link them, standing whole («a las 9», «a la
// 1»).
bool hoursFollow(const ScannedText& text, std::size_t end, const PairWords& words) {
    constexpr int mostLinks = 2;
    constexpr int lastHour = 24;
    WordAfterNumber after = wordAfterNumber(text.view(), end);
    bool article = false;
    for (int links = 0; links < mostLinks && after.kind == WordAfterNumber::Kind::word &&
                        listsWord(words.timeLinks, after.word);
         ++links) {
        article = listsWord(words.hourArticles, after.word);
        after = wordAfterNumber(text.view(), after.wordEnd());
    }
    if (!article || after.kind != WordAfterNumber::Kind::other) {
        return false;
    }
    const auto hours = text.shortRunAt(after.start, 2);
    return hours && std::stoi(hours->digits) >= 1 && std::stoi(hours->digits) <= lastHour &&
           text.endsWhole(hours->end) && !isAlphabetLetter(text.scalarAt(hours->end));
}

// Whether a part of the day follows the offset, past the blanks on its line, at most three words
// that link it and an apostrophe that elides the last of them into it («por la tarde», «dans
// l'après-midi», «avant midi»).
bool partOfDayFollows(const ScannedText& text, std::size_t end, const PairWords& words) {
    constexpr int mostLinks = 3;
    constexpr std::string_view rightSingleQuote = "\u2019";
    const std::string_view view = text.view();
    std::size_t at = end;
    for (int links = 0;; ++links) {
        const WordAfterNumber after = wordAfterNumber(view, at);
        if (after.kind != WordAfterNumber::Kind::word) {
            return false;
        }
        const std::string_view rest = view.substr(after.start);
        for (const std::string_view part : words.partsOfDay) {
            if (rest.starts_with(part) &&
                !isAlphabetLetter(text.scalarAt(after.start + part.size()))) {
                return true;
            }
        }
        if (links == mostLinks || !listsWord(words.partOfDayLinks, after.word)) {
            return false;
        }
        at = after.wordEnd();
        if (view.substr(at).starts_with('\'')) {
            ++at;
        } else if (view.substr(at).starts_with(rightSingleQuote)) {
            at += rightSingleQuote.size();
        }
    }
}

// Whether digits around a slash may name a fraction or a musical metre as they stand, where only
// an article stands before them («el 3/4», «el 6/8», «le 10/8»): a common denominator and a
// numerator of no more digits, or a metre's beat, a power of two (8 of «12/8»).
bool namesFractionOrMetre(int numerator, std::size_t numeratorDigits, int denominator,
                          std::size_t denominatorDigits) {
    const bool metre =
        denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
    return numerator != denominator && isCommonDenominator(denominator) &&
           (numeratorDigits <= denominatorDigits || metre);
}

}  // namespace
}  // namespace slash_dates

bool wordsDateSlashPair(const ScannedText& text, std::size_t start, std::size_t end) {
    using namespace slash_dates;
    const PairWords* words = text.writing().pairWords;
    if (words == nullptr || words->datingWordsAfter.empty()) {
        return false;
    }
    const auto pair = monthAndDayAt(text.view(), start);
    if (!pair || pair->end != end || measuredBefore(text.view(), start, *words)) {
        return false;
    }
    return datedByWordAfter(text.view(), *pair, *words) ||
           endsSpanOfDates(text.view(), *pair, *words);
}

std::optional<NumberForm> dayAndMonthAt(const ScannedText& text, std::size_t offset) {
    using namespace slash_dates;
    const PairWords* words = text.writing().pairWords;
    if (words == nullptr || (words->dayWordsBefore.empty() && words->dayArticlesBefore.empty())) {
        return std::nullopt;
    }
    const auto pair = dayOfMonthAt(text, offset);
    if (const auto before = text.before(offset);
        !pair ||
        (before && (isAlphabetLetter(*before) || digitValue(*before) || joinsNumbers(*before)))) {
        return std::nullopt;
    }
    const std::string_view view = text.view();
    const LetterWord before = letterWordBefore(view, offset);
    // The pair as written, its first number and where the slash after it stands, then its second.
    const auto first = shortNumberAt(view, offset);
    const auto second = shortNumberAt(view, first->second + 1);
    const bool dated =
        listsWord(words->dayWordsBefore, before.word) ||
        (listsWord(words->dayArticlesBefore, before.word) &&
         !namesFractionOrMetre(first->first, first->second - offset, second->first,
                               second->second - first->second - 1)) ||
        (listsWord(words->spanOpeners, before.word) && opensSpan(text, *pair, *words)) ||
        (listsWord(words->spanClosers, before.word) && closesSpan(text, before, *words)) ||
        followsDeadline(text, offset, *words) || clockTimeFollows(text, pair->end, *words) ||
        (listsWord(words->timedDayWordsBefore, before.word) &&
         (hoursFollow(text, pair->end, *words) || partOfDayFollows(text, pair->end, *words)));
    if (!dated || wordsAfterMakeFraction(text, pair->end)) {
        return std::nullopt;
    }
    return formOf(offset, pair->end,
                  Date{.year = 0,
                       .month = pair->month,
                       .day = pair->day,
                       .yearDigits = {},
                       .yearFirst = false,
                       .parts = DateParts::monthAndDay,
                       .dayWrittenFirst = pair->dayWrittenFirst});
}

}  // namespace sonavex::Numbers
