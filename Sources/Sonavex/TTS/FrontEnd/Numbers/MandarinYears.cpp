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
    {"代",   "前",   "后",   "来",   "间",   "内", "多",   "半",   "里",     "左右",
     "以上", "以下", "以来", "以后", "以前", "之", "时间", "期间", "的时间", "的历史"});

// Before them, the words that make them a count: "住了10年", "近10年", "每10年", "第10年".
constexpr auto countingBefore = std::to_array<std::string_view>(
    {"了", "近", "过去", "这",   "那",   "共",   "满",   "每",   "几",   "第",   "用",   "花",
     "有", "约", "长达", "历时", "为期", "已经", "超过", "足足", "整整", "成立", "建校", "建国"});

bool startsWithAny(std::string_view text, const auto& words) {
    return std::ranges::any_of(words,
                               [text](std::string_view word) { return text.starts_with(word); });
}

bool endsWithAny(std::string_view text, const auto& words) {
    return std::ranges::any_of(words,
                               [text](std::string_view word) { return text.ends_with(word); });
}

// Fifty to ninety-nine but the round fifty, sixty and seventy, or a leading zero ("08").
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
    return mayNameYear(digits) &&
           !startsWithAny(after.substr(yearMark.size()), countingAfterYear) &&
           !endsWithAny(before, countingBefore);
}

}  // namespace sonavex::Numbers::MandarinYears
