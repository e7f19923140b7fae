#include "Sonavex/TTS/FrontEnd/Numbers/MandarinYears.h"

#include <algorithm>
#include <array>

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

// After 年, the words of what the year dates, which make any two digits a year: "60年出生",
// "10年毕业", "50年成立", "08年夏天", "20年底". Not "的", after which a count is as likely
// ("30年的经验").
constexpr auto datedAfterYear = std::to_array<std::string_view>(
    {// A life's events.
     "出生", "生", "毕业", "畢業", "入学", "入學", "入伍", "参军", "參軍", "参加工作", "參加工作",
     "结婚", "結婚", "离婚", "離婚", "退休", "入党", "入黨", "出国", "出國", "高考", "考上", "考入",
     // A body's history.
     "成立", "创立", "創立", "创办", "創辦", "建成", "开业", "開業", "上市",
     // Seasons, and the year's start, middle and end.
     "春天", "夏天", "秋天", "冬天", "初", "底", "末", "上半年", "下半年"});

bool startsWithAny(std::string_view text, const auto& words) {
    return std::ranges::any_of(words,
                               [text](std::string_view word) { return text.starts_with(word); });
}

bool endsWithAny(std::string_view text, const auto& words) {
    return std::ranges::any_of(words,
                               [text](std::string_view word) { return text.ends_with(word); });
}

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
    return mayNameYear(digits) || startsWithAny(afterYear, datedAfterYear) ||
           startsWithMonth(afterYear);
}

}  // namespace sonavex::Numbers::MandarinYears
