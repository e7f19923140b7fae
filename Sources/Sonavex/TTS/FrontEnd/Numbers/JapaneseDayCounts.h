#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// When 1日 counts one day (いちにち) rather than naming the first of a month (ついたち), told by
// the words around it, as data. Of all the days only the first is read otherwise as a count:
// 2日 is ふつか, 10日 とおか, whichever is meant. 1日 counts a day
// - after a word that measures a span or adds one to it ("約1日", "丸1日", "たった1日", "あと1日",
//   "もう1日");
// - before a word that says what the span is ("1日あたり", "1日中", "1日おき", "1日以内",
//   "1日平均", "1日前", "1日だけ", "1日ぶり", "1日早く");
// - before a particle and a word that make the day a span: done in it ("1日でできる", "1日で
//   読める", "1日で完成"), hurried or missed by it ("1日も早く", "1日も休まず", "1日でも長く");
// - before a count of what the day holds, right after 日 or after に or で ("1日3回", "1日2食",
//   "1日に1万歩", "1日で3キロ"): digits and a word after them that is no mark of a date or a
//   time of day ("1日10時" is ten o'clock on the first, "1日2日" the first and the second).
// It names the first otherwise, and always after a month ("3月1日3回", "毎月1日だけ"): a date is
// the plainer reading where the words say nothing ("1日から15日まで", "1日に会いましょう", "1日で
// 締め切ります"). Where a blank parts the one from 日, as text that sets its digits apart writes
// them, it counts a day unless a month stands before it or the date goes on after it ("1 日 (1440
// 分)", "デフォルトでは 1 日"; "1 月 1 日", "毎月 1 日", "1 日 10:00", "1 日 (月)" name the first):
// such text writes a date with its month. The scanner asks it of the Japanese writing
// (Amount::countsOneDay). Pure; any thread.
namespace sonavex::Numbers {

// Whether a one counts a day, given the text before the number and the text right after it,
// which starts with 日, after a blank or none ("1日3回"; not "1日間", a counter of its own).
bool japaneseCountsOneDay(std::string_view before, std::string_view afterNumber);

// A word after the 日 of a count of one day whose reading after the count differs from its own
// (中 of 1日中, じゅう): its bytes and its reading; none for any other text.
struct JapaneseWordAfterDayCount {
    std::size_t length = 0;
    std::string_view reading;
};
std::optional<JapaneseWordAfterDayCount> japaneseWordAfterDayCount(std::string_view afterDay);

}  // namespace sonavex::Numbers
