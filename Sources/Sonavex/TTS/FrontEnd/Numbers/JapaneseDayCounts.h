#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// When 1日 counts one day (いちにち) rather than naming the first of a month (ついたち), told by
// the words around it, as data. Of all the days only the first is read otherwise as a count:
// 2日 is ふつか, 10日 とおか, whichever is meant. 1日 counts a day
// - after a word that measures a span ("約1日", "丸1日", "たった1日");
// - before a word that says what the span is ("1日あたり", "1日中", "1日おき", "1日以内",
//   "1日平均", "1日前");
// - before a count of what the day holds, right after 日 or after に ("1日3回", "1日2食",
//   "1日に1万歩", "1日8時間"): digits and a word after them that is no mark of a date or a time
//   of day ("1日10時" is ten o'clock on the first, "1日2日" the first and the second).
// It names the first otherwise, and always after a month ("3月1日3回", "毎月1日"): a date is
// the plainer reading where the words say nothing ("1日から15日まで", "1日に会いましょう").
// The scanner asks it of the Japanese writing (Amount::countsOneDay). Pure; any thread.
namespace sonavex::Numbers {

// Whether a one counts a day, given the text before the number and the text right after it,
// which starts with 日 ("1日3回"; not "1日間", a counter of its own).
bool japaneseCountsOneDay(std::string_view before, std::string_view afterNumber);

// A word after the 日 of a count of one day whose reading after the count differs from its own
// (中 of 1日中, じゅう): its bytes and its reading; none for any other text.
struct JapaneseWordAfterDayCount {
    std::size_t length = 0;
    std::string_view reading;
};
std::optional<JapaneseWordAfterDayCount> japaneseWordAfterDayCount(std::string_view afterDay);

}  // namespace sonavex::Numbers
