#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseDayCounts.h"

#include <algorithm>
#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseCounters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace japanese_day_counts {

// The mark of a month before the day: the day names a date.
constexpr std::string_view monthMark = "月";

// Before the number, the words that measure a span: "約1日", "丸1日".
constexpr auto measuringBefore = std::to_array<std::string_view>(
    {"約", "丸", "たった", "わずか", "僅か", "最低", "最短", "最長", "最大", "およそ", "ほぼ"});

// After 日, the words that say what the span is, and the reading of those that read otherwise
// after it (中 of 1日中 is じゅう); an empty reading leaves the word as written.
struct SpanWord {
    std::string_view written;
    std::string_view reading;
};

constexpr auto spanWords = std::to_array<SpanWord>({
    {"中", "じゅう"}, {"じゅう", {}}, {"あたり", {}}, {"当たり", {}}, {"当り", {}}, {"おき", {}},
    {"置き", {}},     {"ずつ", {}},   {"以内", {}},   {"以上", {}},   {"未満", {}}, {"程度", {}},
    {"ほど", {}},     {"くらい", {}}, {"ぐらい", {}}, {"前後", {}},   {"前", {}},   {"後", {}},
    {"限り", {}},     {"単位", {}},   {"平均", {}},   {"足らず", {}}, {"余り", {}}, {"遅れ", {}},
    {"がかり", {}},   {"掛かり", {}}, {"がけ", {}},
});

// The particle that may part the day from the count it holds: "1日に3回".
constexpr std::string_view countParticle = "に";

// The counters that mark a part of a date or the hour of a day rather than count: after 1日,
// digits before them go on with the date ("1日10時", "1日2日").
constexpr auto calendarCounters = std::to_array<std::string_view>({"時", "日", "月", "年", "号"});

// Where the digits at the offset end, with a point and decimals after them; the offset itself
// when no digit stands there.
std::size_t digitsEnd(std::string_view text, std::size_t offset) {
    std::size_t end = offset;
    while (const auto digit = digitAt(text, end)) {
        end += digit->second;
    }
    if (end > offset && end < text.size() && text[end] == '.' && digitAt(text, end + 1)) {
        return digitsEnd(text, end + 1);
    }
    return end;
}

// Whether the text starts with a count of what a day holds: digits, a large unit if any, and a
// word that counts them, no mark of a date or a time of day ("3回", "2食", "1万歩", "8時間").
bool startsWithCount(std::string_view text) {
    std::size_t end = digitsEnd(text, 0);
    if (end == 0) {
        return false;
    }
    if (const JapaneseLargeUnit* unit = japaneseLargeUnitAtStartOf(text.substr(end))) {
        end += unit->written.size();
    }
    const std::string_view rest = text.substr(end);
    if (const JapaneseCounterMatch counter = japaneseCounterAtStartOf(rest); counter.counter) {
        return std::ranges::find(calendarCounters, counter.counter->spellings.front()) ==
               calendarCounters.end();
    }
    const char32_t next = characterAt(rest, 0).scalar;
    return isAlphabetLetter(next) || isIdeographOrKana(next);
}

// The word after 日 that says what the span is, none when another word stands there.
const SpanWord* spanWordAt(std::string_view afterDay) {
    const auto* span = std::ranges::find_if(
        spanWords, [afterDay](const SpanWord& word) { return afterDay.starts_with(word.written); });
    return span == spanWords.end() ? nullptr : span;
}

}  // namespace japanese_day_counts

bool japaneseCountsOneDay(std::string_view before, std::string_view afterNumber) {
    using namespace japanese_day_counts;
    static const JapaneseCounter* const day = japaneseCounter("日");
    const JapaneseCounterMatch counter = japaneseCounterAtStartOf(afterNumber);
    if (counter.counter != day || before.ends_with(monthMark)) {
        return false;
    }
    const std::string_view afterDay = afterNumber.substr(counter.length);
    if (spanWordAt(afterDay) != nullptr) {
        return true;
    }
    const std::string_view count =
        afterDay.starts_with(countParticle) ? afterDay.substr(countParticle.size()) : afterDay;
    const bool measured = std::ranges::any_of(
        measuringBefore, [before](std::string_view word) { return before.ends_with(word); });
    return measured || startsWithCount(count);
}

std::optional<JapaneseWordAfterDayCount> japaneseWordAfterDayCount(std::string_view afterDay) {
    const auto* span = japanese_day_counts::spanWordAt(afterDay);
    if (span == nullptr || span->reading.empty()) {
        return std::nullopt;
    }
    return JapaneseWordAfterDayCount{.length = span->written.size(), .reading = span->reading};
}

}  // namespace sonavex::Numbers
