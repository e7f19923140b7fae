#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseDayCounts.h"

#include <algorithm>
#include <array>
#include <span>

#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseCounters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers {

namespace japanese_day_counts {
namespace {

// The mark of a month before the day: the day names a date.
constexpr std::string_view monthMark = "月";

// The blank that may stand between the one and the words before it, and between 日 or its
// particle and the count the day holds ("約 1 日", "1 日に 1 回").
constexpr std::string_view blank = " ";

// Before the number, the words that measure a span or add one to it: "約1日", "あと1日".
constexpr auto measuringBefore = std::to_array<std::string_view>(
    {"約", "丸", "まるまる", "たった", "わずか", "僅か", "ほんの", "最低", "最短", "最長", "最大",
     "およそ", "ほぼ", "あと", "もう", "残り", "さらに", "更に"});

// After 日, the words that say what the span is, and the reading of those that read otherwise
// after it (中 of 1日中 is じゅう); an empty reading leaves the word as written.
struct SpanWord {
    std::string_view written;
    std::string_view reading;
};

constexpr auto spanWords = std::to_array<SpanWord>({
    {"中", "じゅう"}, {"じゅう", {}}, {"あたり", {}},   {"当たり", {}}, {"当り", {}}, {"おき", {}},
    {"置き", {}},     {"ずつ", {}},   {"以内", {}},     {"以上", {}},   {"未満", {}}, {"程度", {}},
    {"ほど", {}},     {"くらい", {}}, {"ぐらい", {}},   {"前後", {}},   {"前", {}},   {"後", {}},
    {"限り", {}},     {"単位", {}},   {"平均", {}},     {"足らず", {}}, {"余り", {}}, {"遅れ", {}},
    {"がかり", {}},   {"掛かり", {}}, {"がけ", {}},     {"だけ", {}},   {"しか", {}}, {"のみ", {}},
    {"ぶり", {}},     {"振り", {}},   {"たりとも", {}}, {"ごと", {}},   {"毎", {}},   {"早く", {}},
    {"遅く", {}},     {"違い", {}},   {"かけて", {}},   {"掛けて", {}}, {"延期", {}}, {"延長", {}},
    {"限定", {}},
});

// A particle after 日 and the words after it that make the day a span: what is done in it
// ("1日でできる"), and how it is hurried or missed ("1日も早く", "1日でも長く", "1日も休まず").
struct ParticlePhrase {
    std::string_view particle;
    std::span<const std::string_view> words;
};

constexpr auto doneInADay = std::to_array<std::string_view>(
    {"でき", "出来",   "終わ", "終え", "済",       "完成",   "完了",     "完売", "完走", "完治",
     "読め", "読み終", "読破", "覚え", "回れ",     "回り切", "回復",     "治",   "作れ", "作り上げ",
     "仕上", "片付",   "達成", "習得", "マスター", "届",     "売り切れ", "売れ", "痩せ"});

constexpr auto hurriedOrMissed = std::to_array<std::string_view>(
    {"早く", "早い", "遅く", "遅れ", "長く", "休ま", "休ん", "欠かさ", "欠かせ", "無駄", "経た",
     "たた", "空け", "待て", "待た"});

constexpr auto particlePhrases = std::to_array<ParticlePhrase>({
    {"で", doneInADay},
    {"でも", hurriedOrMissed},
    {"も", hurriedOrMissed},
});

// The particles that may part the day from the count it holds: "1日に3回", "1日で3キロ".
constexpr auto countParticles = std::to_array<std::string_view>({"に", "で"});

// The counters that mark a part of a date or the hour of a day rather than count: after 1日,
// digits before them go on with the date ("1日10時", "1日2日").
constexpr auto calendarCounters = std::to_array<std::string_view>({"時", "日", "月", "年", "号"});

bool isCalendarCounter(const JapaneseCounterMatch& counter) {
    return std::ranges::find(calendarCounters, counter.counter->spellings.front()) !=
           calendarCounters.end();
}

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

// The text past the blank it starts with, if any.
std::string_view pastBlank(std::string_view text) {
    return text.starts_with(blank) ? text.substr(blank.size()) : text;
}

// Whether the text starts with a count of what a day holds, after a blank or none: digits, a
// large unit if any, and a word that counts them, no mark of a date or a time of day ("3回",
// "2食", "1万歩", "8時間", " 1 回").
bool startsWithCount(std::string_view text) {
    text = pastBlank(text);
    std::size_t end = digitsEnd(text, 0);
    if (end == 0) {
        return false;
    }
    if (const JapaneseLargeUnit* unit = japaneseLargeUnitAtStartOf(text.substr(end))) {
        end += unit->written.size();
    }
    const std::string_view rest = text.substr(end);
    if (const JapaneseCounterMatch counter = japaneseCounterAfterNumber(rest); counter.counter) {
        return !isCalendarCounter(counter);
    }
    const char32_t next = characterAt(pastBlank(rest), 0).scalar;
    return isAlphabetLetter(next) || isIdeographOrKana(next);
}

// Whether what follows 日 goes on with the date, past a blank or none: a day of the week in
// brackets, a time of day or another part of a date ("1 日 (月)", "1 日 10:00", "1 日 10 時").
bool dateGoesOn(std::string_view afterDay) {
    if (bracketedWeekdayAt(afterDay, 0)) {
        return true;
    }
    const std::string_view rest = pastBlank(afterDay);
    const std::size_t end = digitsEnd(rest, 0);
    if (end == 0) {
        return false;
    }
    const JapaneseCounterMatch counter = japaneseCounterAfterNumber(rest.substr(end));
    return rest.substr(end).starts_with(':') || (counter.counter && isCalendarCounter(counter));
}

// Whether a count of what the day holds follows 日, right after it or after a particle.
bool countFollows(std::string_view afterDay) {
    return startsWithCount(afterDay) ||
           std::ranges::any_of(countParticles, [afterDay](std::string_view particle) {
               return afterDay.starts_with(particle) &&
                      startsWithCount(afterDay.substr(particle.size()));
           });
}

// Whether a particle and a word after 日 make the day a span ("1日でできる", "1日も早く").
bool spanPhraseFollows(std::string_view afterDay) {
    return std::ranges::any_of(particlePhrases, [afterDay](const ParticlePhrase& phrase) {
        return afterDay.starts_with(phrase.particle) &&
               startsWithAny(afterDay.substr(phrase.particle.size()), phrase.words);
    });
}

// The word after 日 that says what the span is, none when another word stands there.
const SpanWord* spanWordAt(std::string_view afterDay) {
    const auto* span = std::ranges::find_if(
        spanWords, [afterDay](const SpanWord& word) { return afterDay.starts_with(word.written); });
    return span == spanWords.end() ? nullptr : span;
}

}  // namespace
}  // namespace japanese_day_counts

bool japaneseCountsOneDay(std::string_view before, std::string_view afterNumber) {
    using namespace japanese_day_counts;
    static const JapaneseCounter* const day = japaneseCounter("日");
    const JapaneseCounterMatch counter = japaneseCounterAfterNumber(afterNumber);
    if (before.ends_with(blank)) {
        before.remove_suffix(blank.size());
    }
    if (counter.counter != day || before.ends_with(monthMark)) {
        return false;
    }
    const std::string_view afterDay = afterNumber.substr(counter.length);
    if (counter.length > day->spellings.front().size()) {
        // Parted from 日 by a blank, as text that sets its digits apart writes them: such text
        // writes a date with its month ("1 月 1 日", "毎月 1 日"), and the one alone counts.
        return !dateGoesOn(afterDay);
    }
    const bool measured = std::ranges::any_of(
        measuringBefore, [before](std::string_view word) { return before.ends_with(word); });
    return measured || spanWordAt(afterDay) != nullptr || spanPhraseFollows(afterDay) ||
           countFollows(afterDay);
}

std::optional<JapaneseWordAfterDayCount> japaneseWordAfterDayCount(std::string_view afterDay) {
    const auto* span = japanese_day_counts::spanWordAt(afterDay);
    if (span == nullptr || span->reading.empty()) {
        return std::nullopt;
    }
    return JapaneseWordAfterDayCount{.length = span->written.size(), .reading = span->reading};
}

}  // namespace sonavex::Numbers
