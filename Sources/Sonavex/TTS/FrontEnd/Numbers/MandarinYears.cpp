#include "Sonavex/TTS/FrontEnd/Numbers/MandarinYears.h"

#include <algorithm>
#include <array>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers::MandarinYears {

namespace {

constexpr std::string_view yearMark = "年";
constexpr std::string_view generationMark = "后";

// After 年, the words that make the two digits a count of years: "10年来", "50年前", "20年间",
// "90年代" (the decade, read as a count: 九十年代).
constexpr auto countingAfterYear = std::to_array<std::string_view>(
    {"代",   "前",   "后",     "来",     "间",   "内",   "多",   "半",
     "里",   "左右", "以上",   "以下",   "以来", "以后", "以前", "之",
     "时间", "期间", "的时间", "的历史", "生活", "生涯", "生命", "生产"});

// Before them, the words that make them a count: "住了10年", "近10年", "每10年", "第10年".
constexpr auto countingBefore = std::to_array<std::string_view>(
    {"了", "近", "过去", "这",   "那",   "共",   "满",   "每",   "几",   "第",   "用",   "花",
     "有", "约", "长达", "历时", "为期", "已经", "超过", "足足", "整整", "成立", "建校", "建国"});

// After 年, the words of what the year dates, which make any two digits a year: a life's events
// and a body's history ("60年出生", "10年毕业", "50年成立"), the seasons and the year's start,
// middle and end ("08年夏天", "20年底"). Not "的", after which a count is as likely ("30年的经验").
constexpr auto eventsAfterYear = std::to_array<std::string_view>(
    {// A life's events.
     "出生", "生", "毕业", "畢業", "入学", "入學", "入伍", "参军", "參軍", "参加工作", "參加工作",
     "结婚", "結婚", "离婚", "離婚", "退休", "入党", "入黨", "出国", "出國", "高考", "考上", "考入",
     // A body's history.
     "成立", "创立", "創立", "创办", "創辦", "建成", "开业", "開業", "上市"});
constexpr auto partsOfYearAfterYear = std::to_array<std::string_view>(
    {"春天", "夏天", "秋天", "冬天", "初", "底", "末", "上半年", "下半年"});

// Before the digits, the words that make the time they set the clause's, where an event told
// after 年 dates it: a person it is told of ("他17年在上海买了房", "我们17年结婚"), or a word that
// sets a time ("在", "于", "从", "是…的": "早在17年就已经毕业", "从17年开始").
constexpr auto subjectsBefore = std::to_array<std::string_view>(
    {"我",   "你",   "您",   "他",   "她",   "它", "我们", "我們", "你们", "你們", "他们",
     "他們", "她们", "她們", "咱们", "咱們", "在", "于",   "從",   "从",   "是"});

// After 年, the words that may stand between a year and the event it dates: when the event came
// ("就", "已经", "才"), and the prepositions that open the place it came in ("在上海").
constexpr auto whenBeforeEvent = std::to_array<std::string_view>(
    {"就", "已经", "已經", "已", "才", "便",   "又",   "也",   "还",   "還", "曾经", "曾經",
     "曾", "刚刚", "剛剛", "刚", "剛", "正式", "首次", "终于", "終於", "先", "再",   "一起"});
constexpr auto placeBeforeEvent = std::to_array<std::string_view>({"在", "于", "從", "从"});

// The characters a place between a year and its event does not run past: the mark of belonging
// ("在上海的房子") and of a deed done ("在上海住了").
constexpr auto endsPlace = std::to_array<std::string_view>({"的", "了"});

// The events a year told with words between it and them dates, beside those of a life and a
// body's history: "17年在上海买了房", "17年就去了美国", "17年才开始学".
constexpr auto eventsAfterWords = std::to_array<std::string_view>(
    {"买",   "買",   "卖",   "賣",   "搬",   "去",   "来",   "來",   "回国", "回國", "开始",
     "開始", "加入", "认识", "認識", "当选", "當選", "成为", "成為", "获得", "獲得", "拿到",
     "离开", "離開", "发布", "發布", "推出", "完成", "嫁",   "娶",   "创业", "創業", "入职",
     "入職", "辞职", "辭職", "去世", "逝世", "定居", "移民", "考"});

// A month after 年: one or two ASCII digits and 月 ("60年5月"), not 个月, a count of months.
bool startsWithMonth(std::string_view text) {
    constexpr std::string_view monthMark = "月";
    std::size_t digits = 0;
    while (digits < text.size() && digits < 2 && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    return digits > 0 && text.substr(digits).starts_with(monthMark);
}

// Fifty to ninety-nine but the round fifty, sixty and seventy, or a leading zero ("08"): the
// digits that name a year with no word after 年 to say so.
bool mayNameYear(std::string_view digits) {
    if (digits.front() == '0') {
        return true;
    }
    const int value = (digits[0] - '0') * 10 + (digits[1] - '0');
    return value >= 50 && value != 50 && value != 60 && value != 70;
}

// The word of the list the text starts with; empty when none.
std::string_view startingWord(std::string_view text, const auto& words) {
    const auto found = std::ranges::find_if(
        words, [text](std::string_view word) { return text.starts_with(word); });
    return found == words.end() ? std::string_view() : *found;
}

// The text past the words of when an event came that it starts with ("就已经毕业" 毕业).
std::string_view pastWhen(std::string_view text) {
    while (const std::size_t when = startingWord(text, whenBeforeEvent).size()) {
        text.remove_prefix(when);
    }
    return text;
}

// Whether the text starts with an event a year dates past words between: a life's or a body's
// (not a life lived, "在上海生活"), or another told so.
bool startsWithEvent(std::string_view text) {
    return (startsWithAny(text, eventsAfterYear) && !startsWithAny(text, countingAfterYear)) ||
           startsWithAny(text, eventsAfterWords);
}

// Whether the text starts with a deed's verb alone and 的, as the frame that tells when a deed was
// done closes (是…结的婚, 是…开的店): one ideograph, no numeral ("一遇的" counts), then 的.
bool startsWithDeedClosingFrame(std::string_view text) {
    constexpr std::string_view closing = "的";
    const Character verb = characterAt(text, 0);
    return isIdeographOrKana(verb.scalar) && !text.starts_with(closing) &&
           !MandarinNumberWords::isNumeral(text.substr(0, verb.length)) &&
           text.substr(verb.length).starts_with(closing);
}

// Whether the text ends where a clause starts: nothing before it on its line but punctuation or
// a blank, no word of which the digits would be part of.
bool endsClause(std::string_view text) {
    const std::optional<char32_t> last = characterBefore(text, text.size());
    return !last || !(isIdeographOrKana(*last) || isAlphabetLetter(*last) || digitValue(*last));
}

// Whether a person or a time set before the digits, and after 年 the words of when or where an
// event came and the event, make the digits the event's year ("他17年在上海买了房",
// "他17年就已经毕业"): words a count of years stands before far less often than a year does.
bool datesEventAfterWords(std::string_view before, std::string_view afterYear) {
    constexpr std::string_view frameOpening = "是";
    before = withoutEndingBlanks(before);
    if (!endsClause(before) && !endsWithAny(before, subjectsBefore)) {
        return false;
    }
    // After 是 the frame that tells when a deed was done may close right after them with the
    // deed's verb alone ("我们是12年结的婚"); past a place the last of its name would pass for one
    // ("是12年在北京的").
    const bool framed = before.ends_with(frameOpening);
    std::string_view rest = pastWhen(afterYear);
    if (startsWithEvent(rest) || (framed && startsWithDeedClosingFrame(rest))) {
        return true;
    }
    const std::string_view place = startingWord(rest, placeBeforeEvent);
    if (place.empty()) {
        return false;
    }
    // The place is the ideographs up to the event, which the words of when may come before
    // ("在上海买了房", "在北京就结婚了"); none of them a mark of belonging or of a deed done.
    rest.remove_prefix(place.size());
    for (bool placeNamed = false; !rest.empty(); placeNamed = true) {
        if (placeNamed && startsWithEvent(pastWhen(rest))) {
            return true;
        }
        const Character next = characterAt(rest, 0);
        if (!isIdeographOrKana(next.scalar) || startsWithAny(rest, endsPlace)) {
            return false;
        }
        rest.remove_prefix(next.length);
    }
    return false;
}

}  // namespace

bool namesYear(std::string_view digits, std::string_view before, std::string_view after) {
    if (digits.size() != 2) {
        return false;
    }
    if (after.starts_with(generationMark)) {
        return true;
    }
    if (!after.starts_with(yearMark)) {
        return false;
    }
    const std::string_view afterYear = after.substr(yearMark.size());
    if (startsWithAny(afterYear, countingAfterYear) || endsWithAny(before, countingBefore)) {
        return false;
    }
    return mayNameYear(digits) || startsWithAny(afterYear, eventsAfterYear) ||
           startsWithAny(afterYear, partsOfYearAfterYear) || startsWithMonth(afterYear) ||
           datesEventAfterWords(before, afterYear);
}

}  // namespace sonavex::Numbers::MandarinYears
