// The Mandarin forms the words around a number decide: two digits before 年 that date an event
// told after words between ("他17年在上海买了房" 一七年) while a count of years stays a count; the
// zeros of a large number said once between its groups ("100000001000" 一千亿零一千); a date
// whose year, month and day middle dots part ("2019·2·10") beside a day's dotted name ("3·15晚会");
// and the numbers a day or a festival is named by, digit by digit beside the words that make them
// the name ("618购物节" 六一八) and the count they are without them.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace mandarin_years_dates_and_day_names_tests {

using number_reading_expectations::expectRead;
using sonavex::Numbers::mandarinNumberSpeller;

TEST(MandarinYearsDatesAndDayNamesTests, TwoDigitsBeforeWordsAndTheEventTheyDateAreAYear) {
    expectRead(mandarinNumberSpeller(),
               {
                   {"他17年在上海买了房", "他一七年在上海买了房"},
                   {"他17年就已经毕业", "他一七年就已经毕业"},
                   {"我们17年在北京结婚", "我们一七年在北京结婚"},
                   {"她18年在深圳买了第一套房", "她一八年在深圳买了第一套房"},
                   {"我12年就开始学钢琴了", "我一二年就开始学钢琴了"},
                   {"他19年去了美国", "他一九年去了美国"},
                   {"他20年在武汉就已经毕业了", "他二零年在武汉就已经毕业了"},
                   {"我16年从北京搬到了上海", "我一六年从北京搬到了上海"},
                   {"我们23年一起去了日本", "我们二三年一起去了日本"},
                   {"他們17年在台北買了房", "他們一七年在台北買了房"},
                   {"他17年在医院出生", "他一七年在医院出生"},
                   // The clause's start, or a word that sets a time, before the digits.
                   {"17年在上海买了房", "一七年在上海买了房"},
                   {"后来，15年才正式加入", "后来，一五年才正式加入"},
                   {"早在17年就已经毕业", "早在一七年就已经毕业"},
                   {"从17年开始", "从一七年开始"},
                   {"他是17年在北京结婚的", "他是一七年在北京结婚的"},
                   {"公司于17年在深圳成立", "公司于一七年在深圳成立"},
                   {"他 17年在上海买了房", "他 一七年在上海买了房"},
               });
}

TEST(MandarinYearsDatesAndDayNamesTests, ACountOfYearsStaysACountWhateverFollowsIt) {
    expectRead(mandarinNumberSpeller(),
               {
                   // Words that count the years around the digits.
                   {"17年的经验", "十七年的经验"},
                   {"过了17年", "过了十七年"},
                   {"17年来", "十七年来"},
                   {"工作了17年", "工作了十七年"},
                   {"17年后", "十七年后"},
                   {"有17年", "有十七年"},
                   {"他17年前在上海买了房", "他十七年前在上海买了房"},
                   {"这17年在上海买了房", "这十七年在上海买了房"},
                   {"用了17年才毕业", "用了十七年才毕业"},
                   {"他在上海住了17年", "他在上海住了十七年"},
                   // A verb before the digits: the years it took.
                   {"工作17年买了房", "工作十七年买了房"},
                   {"恋爱17年才结婚", "恋爱十七年才结婚"},
                   // Words between that tell no event, or a life lived there.
                   {"他17年没回家", "他十七年没回家"},
                   {"他17年都在上海工作", "他十七年都在上海工作"},
                   {"他17年一直在上海", "他十七年一直在上海"},
                   {"他17年还没毕业", "他十七年还没毕业"},
                   {"他17年在上海的生活", "他十七年在上海的生活"},
                   {"他17年在上海生活", "他十七年在上海生活"},
                   {"他17年在上海住了很久", "他十七年在上海住了很久"},
                   // Traps: a range of counts, a year after 在, a date with slashes.
                   {"17-20年", "十七到二十年"},
                   {"在2019年", "在二零一九年"},
                   {"2019/2/10", "二零一九年二月十日"},
               });
}

TEST(MandarinYearsDatesAndDayNamesTests, TheZerosBetweenGroupsAreSaidOnce) {
    expectRead(mandarinNumberSpeller(),
               {
                   {"100000001000", "一千亿零一千"},
                   {"100000000001", "一千亿零一"},
                   {"10001", "一万零一"},
                   {"100010000", "一亿零一万"},
                   {"1000000100", "十亿零一百"},
                   {"100001000", "一亿零一千"},
                   {"1000000001000", "一兆零一千"},
                   {"100100001000", "一千零一亿零一千"},
                   {"300000005000", "三千亿零五千"},
                   {"100000001000.5", "一千亿零一千点五"},
                   {"¥100000001000", "一千亿零一千元"},
                   // No zero where a group's own zeros end it and the next has none leading.
                   {"10001000", "一千万一千"},
                   {"10100000000", "一百零一亿"},
                   {"100000000", "一亿"},
                   {"1200000000000", "一兆二千亿"},
               });
}

TEST(MandarinYearsDatesAndDayNamesTests, AYearMonthAndDayPartedByMiddleDotsAreADate) {
    expectRead(mandarinNumberSpeller(),
               {
                   {"2019·2·10", "二零一九年二月十日"},
                   {"2019・2・10", "二零一九年二月十日"},
                   {"2019‧2‧10", "二零一九年二月十日"},
                   {"2021·12·31", "二零二一年十二月三十一日"},
                   {"2019·02·10", "二零一九年二月十日"},
                   {"2008·5·12汶川地震", "二零零八年五月十二日汶川地震"},
                   {"会议于2024·3·8召开", "会议于二零二四年三月八日召开"},
                   // Traps: a day's or an event's name has no year; no month thirteen; a
                   // fourth number makes no date; points and slashes as before.
                   {"3·15晚会", "三一五晚会"},
                   {"9·11事件", "九一一事件"},
                   {"7・21暴雨", "七二一暴雨"},
                   {"2019·13·10", "二零一九一三一零"},
                   {"2019·2·10·5", "二零一九二一零五"},
                   {"2019.2.10", "二零一九年二月十日"},
                   {"1.2.3", "一点二点三"},
               });
    // Japanese parts no date by the middle dot.
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {{"2019・2・10", " にせんじゅうきゅう・ に・ じゅう"}});
}

TEST(MandarinYearsDatesAndDayNamesTests, ANumberADayIsNamedByIsSaidDigitByDigitBesideItsWords) {
    expectRead(mandarinNumberSpeller(),
               {
                   {"618购物节", "六一八购物节"},
                   {"京东618", "京东六一八"},
                   {"京东618，你准备好了吗", "京东六一八，你准备好了吗"},
                   {"618大促", "六一八大促"},
                   {"618年中大促", "六一八年中大促"},
                   {"618活动", "六一八活动"},
                   {"天猫618", "天猫六一八"},
                   {"备战618", "备战六一八"},
                   {"618当天", "六一八当天"},
                   {"京东 618 购物节", "京东 六一八 购物节"},
                   // Beside a festival of its kind, or after words that name its season.
                   {"618和双十一", "六一八和双十一"},
                   {"双十一和618", "双十一和六一八"},
                   {"双11、618都要买", "双十一、六一八都要买"},
                   {"618与双12", "六一八与双十二"},
                   {"年中618", "年中六一八"},
                   {"520表白", "五二零表白"},
                   {"520情人节", "五二零情人节"},
                   {"315晚会", "三一五晚会"},
                   {"央视315", "央视三一五"},
                   {"315消费者权益日", "三一五消费者权益日"},
                   {"1024程序员节", "一零二四程序员节"},
                   {"99公益日", "九九公益日"},
                   // Traps: alone, counting, after a letter, another number, a measure word
                   // after it (past a word before it too).
                   {"618", "六百一十八"},
                   {"618人", "六百一十八人"},
                   {"有618个活动", "有六百一十八个活动"},
                   {"520元", "五百二十元"},
                   {"315元", "三百一十五元"},
                   // After a capital, a model's code said digit by digit, not the festival.
                   {"A618购物节", "A六一八购物节"},
                   {"x618购物节", "x六百一十八购物节"},
                   {"6180购物节", "六千一百八十购物节"},
                   {"99节课", "九十九节课"},
                   {"京东618家门店", "京东六百一十八家门店"},
                   {"苏宁618人", "苏宁六百一十八人"},
                   {"618人和双十一", "六百一十八人和双十一"},
                   {"年中618人参加", "年中六百一十八人参加"},
                   {"双11购物节", "双十一购物节"},
               });
}

TEST(MandarinYearsDatesAndDayNamesTests, AYearAndAMonthWithNoDayAreADate) {
    expectRead(mandarinNumberSpeller(), {
                                            {"2021-05发布", "二零二一年五月发布"},
                                            {"2020/08", "二零二零年八月"},
                                            {"2020年08发布", "二零二零年八月发布"},
                                            {"2020年12", "二零二零年十二月"},
                                            {"自2019-10起", "自二零一九年十月起"},
                                            // A date with its day, a month with its mark, a span of
                                            // years or seasons, a count after 年.
                                            {"2019-07-15发布", "二零一九年七月十五日发布"},
                                            {"2021年10月", "二零二一年十月"},
                                            {"2019-2020年", "二零一九到二零二零年"},
                                            {"2010-11赛季", "两千零一十到十一赛季"},
                                            {"2021年12个月", "二零二一年十二个月"},
                                        });
}

}  // namespace mandarin_years_dates_and_day_names_tests
