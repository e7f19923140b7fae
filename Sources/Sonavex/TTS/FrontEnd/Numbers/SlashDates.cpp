#include "Sonavex/TTS/FrontEnd/Numbers/SlashDates.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"

namespace sonavex::Numbers {

namespace slash_dates {

// A month and a day, each of one or two digits, around a slash.
struct MonthAndDay {
    int month = 0;
    int day = 0;
    std::size_t start = 0;
    std::size_t end = 0;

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

// The month and day from the offset: two short numbers around a slash, with no slash or digit
// after them, that a calendar has.
std::optional<MonthAndDay> monthAndDayAt(std::string_view text, std::size_t offset) {
    const auto month = shortNumberAt(text, offset);
    if (!month || month->second >= text.size() || text[month->second] != '/') {
        return std::nullopt;
    }
    const auto day = shortNumberAt(text, month->second + 1);
    if (!day || (day->second < text.size() && text[day->second] == '/')) {
        return std::nullopt;
    }
    if (month->first < 1 || month->first > 12 || day->first < 1 || day->first > 31) {
        return std::nullopt;
    }
    return MonthAndDay{month->first, day->first, offset, day->second};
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

// The month and day that end at the offset, none where no such pair does, or it goes on with
// digits or a slash before it.
std::optional<MonthAndDay> monthAndDayEndingAt(std::string_view text, std::size_t end) {
    const std::size_t dayStart = digitsStart(text, end);
    if (dayStart == end || dayStart == 0 || text[dayStart - 1] != '/') {
        return std::nullopt;
    }
    const std::size_t monthStart = digitsStart(text, dayStart - 1);
    const auto before = characterBefore(text, monthStart);
    if (monthStart == dayStart - 1 || (before && *before == U'/')) {
        return std::nullopt;
    }
    const auto pair = monthAndDayAt(text, monthStart);
    return pair && pair->end == end ? pair : std::nullopt;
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

}  // namespace sonavex::Numbers
