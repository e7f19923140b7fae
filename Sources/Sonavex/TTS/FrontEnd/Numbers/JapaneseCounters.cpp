#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseCounters.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace {

// A counter written after a number.
JapaneseCounter counter(std::vector<std::string_view> spellings, std::string_view reading,
                        std::vector<JapaneseCounterCount> counts,
                        std::vector<JapaneseCounterEnding> endings) {
    return {std::move(spellings), reading, std::move(counts), std::move(endings), {}, {}};
}

// A counter of native words, which counts only as far as they go (ひとつ to とお); any other
// number is read with the counter a speaker says in their place ("11つ" as 11個, じゅういっこ).
JapaneseCounter nativeCounter(std::vector<std::string_view> spellings,
                              std::vector<JapaneseCounterCount> counts,
                              std::string_view pastCounts) {
    return {std::move(spellings), {}, std::move(counts), {}, {}, pastCounts};
}

// A counter made of another and a mark after it, with the counts it reads otherwise than the
// other counter and the mark ("1日間" いちにちかん, where 1日 is ついたち).
JapaneseCounter madeOf(std::vector<std::string_view> spellings, std::string_view base,
                       std::string_view markReading,
                       std::vector<JapaneseCounterCount> counts = {}) {
    return {std::move(spellings), markReading, std::move(counts), {}, base, {}};
}

// Each counter with its usual reading, the counts that read as words of their own, and the
// endings of a number's reading that change before it. Before a counter in k, s, t or h, いち,
// ろく, はち, じゅう and ひゃく end in a small tsu (いっこ, ひゃっぽん); h then turns p, and after
// ん often b (さんぼん). Every counter is written here in kana, so that none is left for a
// tokenizer to guess at after the number's kana.
const std::vector<JapaneseCounter>& counters() {
    // clang-format off
    static const std::vector<JapaneseCounter> table = {
        // Time and the calendar.
        counter({"時"}, "じ", {{"0", "れいじ"}}, {{"よん", "よじ"}, {"なな", "しちじ"}, {"きゅう", "くじ"}}),
        counter({"分"}, "ふん", {},
                {{"いち", "いっぷん"}, {"さん", "さんぷん"}, {"よん", "よんぷん"}, {"ろく", "ろっぷん"},
                 {"はち", "はっぷん"}, {"じゅう", "じゅっぷん"}, {"ゃく", "ゃっぷん"}, {"せん", "せんぷん"},
                 {"ぜん", "ぜんぷん"}, {"まん", "まんぷん"}}),
        counter({"秒"}, "びょう", {}, {}),
        counter({"月"}, "がつ", {{"4", "しがつ"}, {"7", "しちがつ"}, {"9", "くがつ"}}, {}),
        counter({"日"}, "にち",
                {{"1", "ついたち"}, {"2", "ふつか"}, {"3", "みっか"}, {"4", "よっか"}, {"5", "いつか"},
                 {"6", "むいか"}, {"7", "なのか"}, {"8", "ようか"}, {"9", "ここのか"}, {"10", "とおか"},
                 {"14", "じゅうよっか"}, {"20", "はつか"}, {"24", "にじゅうよっか"}},
                {{"なな", "しちにち"}, {"きゅう", "くにち"}}),
        counter({"週"}, "しゅう", {},
                {{"いち", "いっしゅう"}, {"はち", "はっしゅう"}, {"じゅう", "じゅっしゅう"}}),
        counter({"ヶ月", "か月", "カ月", "ヵ月", "ケ月", "箇月"}, "かげつ", {},
                {{"いち", "いっかげつ"}, {"ろく", "ろっかげつ"}, {"はち", "はっかげつ"},
                 {"じゅう", "じゅっかげつ"}, {"ゃく", "ゃっかげつ"}}),
        counter({"年"}, "ねん", {}, {{"よん", "よねん"}}),
        counter({"歳"}, "さい", {{"20", "はたち"}},
                {{"いち", "いっさい"}, {"はち", "はっさい"}, {"じゅう", "じゅっさい"}}),
        counter({"世紀"}, "せいき", {},
                {{"いち", "いっせいき"}, {"はち", "はっせいき"}, {"じゅう", "じゅっせいき"}}),
        counter({"周"}, "しゅう", {},
                {{"いち", "いっしゅう"}, {"はち", "はっしゅう"}, {"じゅう", "じゅっしゅう"}}),
        // People and things.
        counter({"人"}, "にん", {{"1", "ひとり"}, {"2", "ふたり"}}, {{"よん", "よにん"}}),
        counter({"名"}, "めい", {}, {}),
        nativeCounter({"つ"},
                      {{"1", "ひとつ"}, {"2", "ふたつ"}, {"3", "みっつ"}, {"4", "よっつ"}, {"5", "いつつ"},
                       {"6", "むっつ"}, {"7", "ななつ"}, {"8", "やっつ"}, {"9", "ここのつ"}, {"10", "とお"}},
                      "個"),
        counter({"本"}, "ほん", {},
                {{"いち", "いっぽん"}, {"さん", "さんぼん"}, {"ろく", "ろっぽん"}, {"はち", "はっぽん"},
                 {"じゅう", "じゅっぽん"}, {"ゃく", "ゃっぽん"}, {"せん", "せんぼん"}, {"ぜん", "ぜんぼん"},
                 {"まん", "まんぼん"}}),
        counter({"個"}, "こ", {},
                {{"いち", "いっこ"}, {"ろく", "ろっこ"}, {"はち", "はっこ"}, {"じゅう", "じゅっこ"},
                 {"ゃく", "ゃっこ"}}),
        counter({"枚"}, "まい", {}, {}),
        counter({"匹"}, "ひき", {},
                {{"いち", "いっぴき"}, {"さん", "さんびき"}, {"ろく", "ろっぴき"}, {"はち", "はっぴき"},
                 {"じゅう", "じゅっぴき"}, {"ゃく", "ゃっぴき"}, {"せん", "せんびき"}, {"ぜん", "ぜんびき"},
                 {"まん", "まんびき"}}),
        counter({"頭"}, "とう", {}, {{"いち", "いっとう"}, {"はち", "はっとう"}, {"じゅう", "じゅっとう"}}),
        counter({"杯"}, "はい", {},
                {{"いち", "いっぱい"}, {"さん", "さんばい"}, {"ろく", "ろっぱい"}, {"はち", "はっぱい"},
                 {"じゅう", "じゅっぱい"}, {"ゃく", "ゃっぱい"}, {"せん", "せんばい"}, {"ぜん", "ぜんばい"},
                 {"まん", "まんばい"}}),
        counter({"冊"}, "さつ", {}, {{"いち", "いっさつ"}, {"はち", "はっさつ"}, {"じゅう", "じゅっさつ"}}),
        counter({"足"}, "そく", {},
                {{"いち", "いっそく"}, {"さん", "さんぞく"}, {"はち", "はっそく"}, {"じゅう", "じゅっそく"},
                 {"せん", "せんぞく"}, {"ぜん", "ぜんぞく"}}),
        counter({"着"}, "ちゃく", {},
                {{"いち", "いっちゃく"}, {"はち", "はっちゃく"}, {"じゅう", "じゅっちゃく"}}),
        counter({"台"}, "だい", {}, {}),
        counter({"隻"}, "せき", {}, {{"いち", "いっせき"}, {"はち", "はっせき"}, {"じゅう", "じゅっせき"}}),
        counter({"羽"}, "わ", {}, {}),
        counter({"錠"}, "じょう", {}, {}),
        counter({"件"}, "けん", {},
                {{"いち", "いっけん"}, {"ろく", "ろっけん"}, {"はち", "はっけん"}, {"じゅう", "じゅっけん"},
                 {"ゃく", "ゃっけん"}}),
        counter({"通"}, "つう", {}, {{"いち", "いっつう"}, {"はち", "はっつう"}, {"じゅう", "じゅっつう"}}),
        // Ways, as in 3通り: no letters.
        counter({"通り"}, "とおり", {{"1", "ひととおり"}, {"2", "ふたとおり"}}, {}),
        counter({"曲"}, "きょく", {},
                {{"いち", "いっきょく"}, {"ろく", "ろっきょく"}, {"はち", "はっきょく"},
                 {"じゅう", "じゅっきょく"}, {"ゃく", "ゃっきょく"}}),
        counter({"発"}, "はつ", {},
                {{"いち", "いっぱつ"}, {"さん", "さんぱつ"}, {"ろく", "ろっぱつ"}, {"はち", "はっぱつ"},
                 {"じゅう", "じゅっぱつ"}, {"ゃく", "ゃっぱつ"}, {"せん", "せんぱつ"}, {"ぜん", "ぜんぱつ"},
                 {"まん", "まんぱつ"}}),
        counter({"点"}, "てん", {}, {{"いち", "いってん"}, {"はち", "はってん"}, {"じゅう", "じゅってん"}}),
        counter({"倍"}, "ばい", {}, {}),
        counter({"割"}, "わり", {}, {}),
        // A rate's thousandths, after its tenths (割) and hundredths (分, read ぶ in a rate).
        counter({"厘"}, "りん", {}, {}),
        counter({"等"}, "とう", {}, {{"いち", "いっとう"}, {"はち", "はっとう"}, {"じゅう", "じゅっとう"}}),
        counter({"級"}, "きゅう", {},
                {{"いち", "いっきゅう"}, {"ろく", "ろっきゅう"}, {"はち", "はっきゅう"},
                 {"じゅう", "じゅっきゅう"}}),
        // Parts of a book or a series.
        counter({"巻"}, "かん", {},
                {{"いち", "いっかん"}, {"ろく", "ろっかん"}, {"はち", "はっかん"}, {"じゅう", "じゅっかん"},
                 {"ゃく", "ゃっかん"}}),
        counter({"章"}, "しょう", {},
                {{"いち", "いっしょう"}, {"はち", "はっしょう"}, {"じゅう", "じゅっしょう"}}),
        counter({"話"}, "わ", {}, {}),
        // Decades of life or of years, as in 20代.
        counter({"代"}, "だい", {}, {}),
        // Places and steps.
        counter({"階"}, "かい", {},
                {{"いち", "いっかい"}, {"さん", "さんがい"}, {"ろく", "ろっかい"}, {"はち", "はっかい"},
                 {"じゅう", "じゅっかい"}, {"ゃく", "ゃっかい"}}),
        counter({"軒"}, "けん", {},
                {{"いち", "いっけん"}, {"さん", "さんげん"}, {"ろく", "ろっけん"}, {"はち", "はっけん"},
                 {"じゅう", "じゅっけん"}, {"ゃく", "ゃっけん"}, {"せん", "せんげん"}, {"ぜん", "ぜんげん"}}),
        counter({"丁"}, "ちょう", {},
                {{"いち", "いっちょう"}, {"はち", "はっちょう"}, {"じゅう", "じゅっちょう"}}),
        counter({"号"}, "ごう", {}, {}),
        counter({"席"}, "せき", {}, {{"いち", "いっせき"}, {"はち", "はっせき"}, {"じゅう", "じゅっせき"}}),
        counter({"校"}, "こう", {},
                {{"いち", "いっこう"}, {"ろく", "ろっこう"}, {"はち", "はっこう"}, {"じゅう", "じゅっこう"},
                 {"ゃく", "ゃっこう"}}),
        counter({"ヶ国", "か国", "カ国", "ヵ国", "ケ国", "箇国"}, "かこく", {},
                {{"いち", "いっかこく"}, {"ろく", "ろっかこく"}, {"はち", "はっかこく"},
                 {"じゅう", "じゅっかこく"}, {"ゃく", "ゃっかこく"}}),
        counter({"ヶ所", "か所", "カ所", "ヵ所", "ケ所", "箇所"}, "かしょ", {},
                {{"いち", "いっかしょ"}, {"ろく", "ろっかしょ"}, {"はち", "はっかしょ"},
                 {"じゅう", "じゅっかしょ"}, {"ゃく", "ゃっかしょ"}}),
        counter({"泊"}, "はく", {},
                {{"いち", "いっぱく"}, {"さん", "さんぱく"}, {"ろく", "ろっぱく"}, {"はち", "はっぱく"},
                 {"じゅう", "じゅっぱく"}, {"ゃく", "ゃっぱく"}, {"せん", "せんぱく"}, {"ぜん", "ぜんぱく"},
                 {"まん", "まんぱく"}}),
        counter({"歩"}, "ほ", {},
                {{"いち", "いっぽ"}, {"さん", "さんぽ"}, {"ろく", "ろっぽ"}, {"はち", "はっぽ"},
                 {"じゅう", "じゅっぽ"}, {"ゃく", "ゃっぽ"}, {"せん", "せんぽ"}, {"ぜん", "ぜんぽ"},
                 {"まん", "まんぽ"}}),
        // Times, ranks and results.
        counter({"回"}, "かい", {},
                {{"いち", "いっかい"}, {"ろく", "ろっかい"}, {"はち", "はっかい"}, {"じゅう", "じゅっかい"},
                 {"ゃく", "ゃっかい"}}),
        counter({"度"}, "ど", {}, {}),
        counter({"番"}, "ばん", {}, {}),
        counter({"位"}, "い", {}, {}),
        counter({"社"}, "しゃ", {}, {{"いち", "いっしゃ"}, {"はち", "はっしゃ"}, {"じゅう", "じゅっしゃ"}}),
        counter({"勝"}, "しょう", {},
                {{"いち", "いっしょう"}, {"はち", "はっしょう"}, {"じゅう", "じゅっしょう"}}),
        counter({"戦"}, "せん", {}, {{"いち", "いっせん"}, {"はち", "はっせん"}, {"じゅう", "じゅっせん"}}),
        counter({"試合"}, "しあい", {}, {}),
        counter({"敗"}, "はい", {},
                {{"いち", "いっぱい"}, {"さん", "さんぱい"}, {"ろく", "ろっぱい"}, {"はち", "はっぱい"},
                 {"じゅう", "じゅっぱい"}, {"ゃく", "ゃっぱい"}}),
        // Money.
        counter({"円"}, "えん", {}, {{"よん", "よえん"}}),
        // Spans: a counter and 間.
        madeOf({"時間"}, "時", "かん"),
        madeOf({"分間"}, "分", "かん"),
        madeOf({"秒間"}, "秒", "かん"),
        madeOf({"日間"}, "日", "かん", {{"1", "いちにちかん"}}),
        madeOf({"週間"}, "週", "かん"),
        madeOf({"ヶ月間", "か月間", "カ月間", "ヵ月間", "ケ月間", "箇月間"}, "ヶ月", "かん"),
        madeOf({"年間"}, "年", "かん"),
        // Places in a row: a counter and 目.
        madeOf({"丁目"}, "丁", "め"),
        madeOf({"つ目"}, "つ", "め"),
        madeOf({"人目"}, "人", "め"),
        madeOf({"個目"}, "個", "め"),
        madeOf({"件目"}, "件", "め"),
        madeOf({"軒目"}, "軒", "め"),
        madeOf({"曲目"}, "曲", "め"),
        madeOf({"本目"}, "本", "め"),
        madeOf({"枚目"}, "枚", "め"),
        madeOf({"杯目"}, "杯", "め"),
        madeOf({"回目"}, "回", "め"),
        madeOf({"度目"}, "度", "め"),
        madeOf({"番目"}, "番", "め"),
        madeOf({"時間目"}, "時間", "め"),
        madeOf({"日目"}, "日", "め", {{"1", "いちにちめ"}}),
        madeOf({"週目"}, "週", "め"),
        madeOf({"年目"}, "年", "め"),
        madeOf({"戦目"}, "戦", "め"),
        madeOf({"通目"}, "通", "め"),
        madeOf({"話目"}, "話", "め"),
        madeOf({"泊目"}, "泊", "め"),
        // Years and ages with another mark: a school year, a business year, decades.
        madeOf({"年生"}, "年", "せい"),
        madeOf({"年度"}, "年", "ど"),
        madeOf({"年代"}, "年", "だい"),
        madeOf({"歳代"}, "歳", "だい", {{"20", "にじゅっさいだい"}}),
        // Other marks: a period of the school day, an anniversary, shares and portions,
        // buildings of so many floors, rooms, cars, lines, machines and lots, a discount.
        madeOf({"時限"}, "時", "げん"),
        madeOf({"周年"}, "周", "ねん"),
        madeOf({"等分"}, "等", "ぶん"),
        madeOf({"人分"}, "人", "ぶん"),
        madeOf({"人前"}, "人", "まえ", {{"1", "いちにんまえ"}, {"2", "ににんまえ"}}),
        madeOf({"日分"}, "日", "ぶん", {{"1", "いちにちぶん"}}),
        madeOf({"階建て", "階建"}, "階", "だて"),
        madeOf({"号室"}, "号", "しつ"),
        madeOf({"号車"}, "号", "しゃ"),
        madeOf({"号線"}, "号", "せん"),
        madeOf({"号機"}, "号", "き"),
        madeOf({"番線"}, "番", "せん"),
        madeOf({"番地"}, "番", "ち"),
        madeOf({"割引"}, "割", "びき"),
    };
    // clang-format on
    return table;
}

// A counter's spelling and the counter.
struct CounterSpelling {
    std::string_view spelling;
    const JapaneseCounter* counter = nullptr;
};

// Every spelling by its first character: a number is followed by a counter far less often than
// by anything else, and most of what follows it starts no spelling at all.
const std::unordered_map<char32_t, std::vector<CounterSpelling>>& spellingsByFirstCharacter() {
    static const auto index = [] {
        std::unordered_map<char32_t, std::vector<CounterSpelling>> spellings;
        for (const JapaneseCounter& counter : counters()) {
            for (const std::string_view spelling : counter.spellings) {
                spellings[characterAt(spelling, 0).scalar].push_back({spelling, &counter});
            }
        }
        return spellings;
    }();
    return index;
}

// The blanks that may part a number from its counter: the space and the ideographic space.
constexpr auto blanksBeforeCounter = std::to_array<std::string_view>({" ", "\u3000"});

// The words written in ideographs that a count takes right after its counter: what follows a
// counter a blank parts from its number may be one of these, and no other ideograph, since a
// word set apart by a blank is more often a word of its own that starts as a counter does ("5
// 日本語", "3 本当に", "10 人気").
constexpr auto wordsAfterCount = std::to_array<std::string_view>({
    "以上", "以下", "以内", "以降", "以前", "未満", "程度", "程",     "前後", "前",   "後", "近く",
    "余り", "超",   "弱",   "強",   "半",   "毎",   "単位", "当たり", "当り", "刻み", "分",
});

// The counters a blank parts from no number: after a blank 等 is the word for "and so on"
// ("Pentium 4 等", "vt100 等").
constexpr auto countersNeverAfterBlank = std::to_array<std::string_view>({"等"});

// A counter that a blank parts from its number and the words that make it something else there:
// 分 before の and a number is a fraction's parts, written denominator first ("1000 分の 1", "10
// 分の N"), where "15 分の平均" counts minutes.
struct CounterOtherwise {
    std::string_view counter;
    std::string_view word;
};

constexpr auto countersOtherwise = std::to_array<CounterOtherwise>({{"分", "の"}});

// Whether what follows the word after the counter, after a blank or none, is a number: digits or
// a letter standing for one.
bool startsWithNumber(std::string_view text) {
    if (text.starts_with(' ')) {
        text.remove_prefix(1);
    }
    const char32_t next = characterAt(text, 0).scalar;
    return digitValue(next).has_value() || isAlphabetLetter(next);
}

// A Han ideograph or 〇, no kana.
bool isIdeograph(char32_t scalar) {
    const bool kana =
        (scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0xFF66 && scalar <= 0xFF9D);
    return isIdeographOrKana(scalar) && !kana;
}

// Whether a counter so spelt, a blank before it, counts the number before the blank, given the
// text after it: a counter a blank parts from numbers, not made something else by the word after
// it, that ends a word. A counter whose spelling ends in a kana ("つ", "キロ") ends its word there
// whatever follows, as no word runs on from a kana into an ideograph the way "日本語" runs on from
// 日 ("2 つ並べた" ふたつ).
bool countsAfterBlank(std::string_view spelling, std::string_view after) {
    const bool otherwise =
        std::ranges::find(countersNeverAfterBlank, spelling) != countersNeverAfterBlank.end() ||
        std::ranges::any_of(countersOtherwise, [spelling, after](const CounterOtherwise& word) {
            return spelling == word.counter && after.starts_with(word.word) &&
                   startsWithNumber(after.substr(word.word.size()));
        });
    const bool endsInKana =
        !isIdeograph(characterAt(spelling, previousStart(spelling, spelling.size())).scalar);
    return !otherwise && (endsInKana || !isIdeograph(characterAt(after, 0).scalar) ||
                          std::ranges::any_of(wordsAfterCount, [after](std::string_view word) {
                              return after.starts_with(word);
                          }));
}

// The longer before the shorter that starts them.
constexpr auto largeUnits = std::to_array<JapaneseLargeUnit>({
    {"千万", "せんまん", 7},
    {"百万", "ひゃくまん", 6},
    {"千", "せん", 3},
    {"万", "まん", 4},
    {"億", "おく", 8},
    {"兆", "ちょう", 12},
    {"京", "けい", 16},
    {"垓", "がい", 20},
});

// The first character of a large unit, an ideograph of three bytes in UTF-8 as all of them are.
constexpr char32_t firstIdeographOf(std::string_view written) {
    const auto byte = [written](std::size_t index) {
        return static_cast<char32_t>(static_cast<unsigned char>(written[index]));
    };
    return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}
static_assert(std::ranges::all_of(largeUnits, [](const JapaneseLargeUnit& unit) {
    return unit.written.size() >= 3 && (static_cast<unsigned char>(unit.written[0]) & 0xF0) == 0xE0;
}));

// The characters the large units start with, taken from the table: the character after a number,
// asked for a unit after nearly every number, is told by one look along these.
constexpr auto largeUnitFirstCharacters = [] {
    std::array<char32_t, largeUnits.size()> first{};
    std::ranges::transform(largeUnits, first.begin(), [](const JapaneseLargeUnit& unit) {
        return firstIdeographOf(unit.written);
    });
    return first;
}();
static_assert(largeUnitFirstCharacters[0] == U'千' && largeUnitFirstCharacters[1] == U'百');

}  // namespace

const JapaneseCounter* japaneseCounter(std::string_view spelling) {
    // Through the index by first character: the spellers ask for a counter by name for every
    // date, time and count they read.
    const auto& byFirstCharacter = spellingsByFirstCharacter();
    const auto candidates = byFirstCharacter.find(characterAt(spelling, 0).scalar);
    if (candidates == byFirstCharacter.end()) {
        return nullptr;
    }
    const auto found = std::ranges::find(candidates->second, spelling, &CounterSpelling::spelling);
    return found == candidates->second.end() ? nullptr : found->counter;
}

JapaneseCounterMatch japaneseCounterAtStartOf(std::string_view text) {
    JapaneseCounterMatch match;
    const auto& byFirstCharacter = spellingsByFirstCharacter();
    const auto candidates = byFirstCharacter.find(characterAt(text, 0).scalar);
    if (candidates == byFirstCharacter.end()) {
        return match;
    }
    for (const CounterSpelling& candidate : candidates->second) {
        if (candidate.spelling.size() > match.length && text.starts_with(candidate.spelling)) {
            match = {candidate.counter, candidate.spelling.size()};
        }
    }
    return match;
}

JapaneseCounterMatch japaneseCounterAfterNumber(std::string_view afterDigits) {
    const auto blank = std::ranges::find_if(blanksBeforeCounter, [afterDigits](auto written) {
        return afterDigits.starts_with(written);
    });
    if (blank == blanksBeforeCounter.end()) {
        return japaneseCounterAtStartOf(afterDigits);
    }
    JapaneseCounterMatch match = japaneseCounterAtStartOf(afterDigits.substr(blank->size()));
    if (match.counter == nullptr ||
        !countsAfterBlank(afterDigits.substr(blank->size(), match.length),
                          afterDigits.substr(blank->size() + match.length))) {
        return {};
    }
    match.length += blank->size();
    return match;
}

const JapaneseLargeUnit* japaneseLargeUnitOfZeros(std::size_t zeros) {
    const auto found = std::ranges::find(largeUnits, zeros, &JapaneseLargeUnit::zeros);
    return found == largeUnits.end() ? nullptr : &*found;
}

const JapaneseLargeUnit* japaneseLargeUnitAtStartOf(std::string_view text) {
    if (std::ranges::find(largeUnitFirstCharacters, characterAt(text, 0).scalar) ==
        largeUnitFirstCharacters.end()) {
        return nullptr;
    }
    const auto found = std::ranges::find_if(largeUnits, [text](const JapaneseLargeUnit& unit) {
        return text.starts_with(unit.written);
    });
    if (found == largeUnits.end()) {
        return nullptr;
    }
    // 京 and 垓 also start words (京浜, 京都): past 兆 a unit is one only before no ideograph, or
    // before a counter ("1京円", "10京人"; "第1京浜" names a road).
    constexpr std::size_t zerosOfChou = 12;
    const std::string_view after = text.substr(found->written.size());
    const char32_t next = characterAt(after, 0).scalar;
    const bool kana = (next >= 0x3040 && next <= 0x30FF) || (next >= 0xFF66 && next <= 0xFF9D);
    if (found->zeros > zerosOfChou && isIdeographOrKana(next) && !kana &&
        japaneseCounterAtStartOf(after).counter == nullptr) {
        return nullptr;
    }
    return &*found;
}

}  // namespace sonavex::Numbers
