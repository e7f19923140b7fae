#pragma once

#include <string_view>

// When Mandarin says two digits as a year, one digit after the other: before 年 where they name a
// year rather than count years ("他98年大学毕业" 九八年, "08年" 零八年), and before 后, a
// generation named by the years of its birth ("90后" 九零后, "00后" 零零后). Two digits before 年
// count years when a word around them says so ("10年来", "过了50年", "建校60年", "60年代" left to
// the count). Otherwise they name a year when what follows 年 is dated by it, whatever the decade:
// an event of a life or a body's history ("60年出生" 六零年出生, "20年毕业", "50年成立"), a
// season, the year's start or end ("10年夏天", "20年底"), or a month ("60年5月"). So they do where
// words stand between 年 and the event it dates, when the digits open their clause or follow a
// person it tells of or a word that sets a time: the words of when it came ("就", "已经", "才"),
// a place after 在, 于 or 从, or both, before an event ("他17年在上海买了房" 一七年, "他17年就已经
// 毕业", "我们17年在北京结婚", "从17年开始"); a word between that tells no event ("他17年没回家",
// "17年在上海的生活") or a verb before the digits ("工作17年买了房") leaves the count. After 是,
// the frame that tells when a deed was done, the deed's verb alone before 的 is such an event too
// ("我们是12年结的婚" 一二年, "是12年在北京结的婚"; "这是12年的酒" and "是50年一遇的" count).
// Without such words, those below fifty and the round fifty, sixty and seventy count years, as
// they far more often do ("30年的经验", "50年不变"). Pure; any thread.
namespace sonavex::Numbers::MandarinYears {

// Whether the two ASCII digits, with the text before them and the text right after them, are a
// year said digit by digit.
bool namesYear(std::string_view digits, std::string_view before, std::string_view after);

}  // namespace sonavex::Numbers::MandarinYears
