// Japanese forms the words beside a number decide: a rate in tenths, hundredths and thousandths
// (3割2分5厘, 分 read ぶ only in a rate), a counter set apart from its digits by one blank ("5 人"
// ごにん, while "5 日本語" keeps its word), and a month and a day written with a slash that a word
// after them dates ("1/10から", while "1/10の確率" stays a fraction).

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace japanese_forms_in_context_tests {

using number_reading_expectations::expectRead;

using sonavex::Numbers::japaneseNumberSpeller;

TEST(JapaneseFormsInContextTests, ReadsARateInTenthsHundredthsAndThousandths) {
    expectRead(japaneseNumberSpeller(),
               {
                   // 分 right after the tenths, before the thousandths or after a rate's name.
                   {"打率3割2分5厘", "打率 さんわり にぶ ごりん"},
                   {"2割5分", " にわり ごぶ"},
                   {"1割1分", " いちわり いちぶ"},
                   {"3割8分", " さんわり はちぶ"},
                   {"3割6分", " さんわり ろくぶ"},
                   {"今季の打率は2割9分8厘だ", "今季の打率は にわり きゅうぶ はちりんだ"},
                   {"5分5厘", " ごぶ ごりん"},
                   {"2分5厘", " にぶ ごりん"},
                   {"打率2分", "打率 にぶ"},
                   {"出塁率4割1分", "出塁率 よんわり いちぶ"},
                   {"1厘", " いちりん"},
                   {"勝率5割", "勝率 ごわり"},
                   // Minutes wherever none of those stands beside it.
                   {"3分", " さんぷん"},
                   {"3割の人が2分で着く", " さんわりの人が にふんで着く"},
                   {"打率3割、2分後に", "打率 さんわり、 にふん後に"},
                   {"2分5秒", " にふん ごびょう"},
                   {"3割2分間", " さんわり にふんかん"},
                   {"10時5分", " じゅうじ ごふん"},
                   {"3割引", " さんわりびき"},
                   {"2.5分", " にてんごふん"},
               });
}

TEST(JapaneseFormsInContextTests, ReadsACounterAfterOneBlankAsRightAfterTheDigits) {
    expectRead(japaneseNumberSpeller(),
               {
                   {"5 人", " ごにん"},
                   {"3 本", " さんぼん"},
                   {"10 個", " じゅっこ"},
                   {"2 回", " にかい"},
                   {"4 人", " よにん"},
                   {"1 人", " ひとり"},
                   {"20 歳", " はたち"},
                   {"合計 5 人です", "合計  ごにんです"},
                   {"2 番目の値", " にばんめの値"},
                   {"3 時間以内", " さんじかん以内"},
                   {"1 つ以上", " ひとつ以上"},
                   {"10 年前", " じゅうねん前"},
                   {"2.5 本", " にてんごほん"},
                   {"1/10 秒", " じゅうぶんのいちびょう"},
                   {"5-10 人", " ごからじゅうにん"},
                   {"04 時", " よじ"},
                   {"1 日3回", " いちにち さんかい"},
                   {"1 日に 1 回", " いちにちに  いっかい"},
                   {"0 個以上", " ゼロこ以上"},
                   {"30 分毎", " さんじゅっぷん毎"},
                   {"15 分の平均", " じゅうごふんの平均"},
                   // A one a blank parts from 日 counts a day, where text that sets its digits
                   // apart writes a date with its month; the date goes on in brackets or a time.
                   {"デフォルトでは 1 日", "デフォルトでは  いちにち"},
                   {"1 日 (1440 分)", " いちにち ( せんよんひゃくよんじゅっぷん)"},
                   {"1 月 1 日", " いちがつ  ついたち"},
                   {"毎月 1 日と 15 日", "毎月  ついたちと  じゅうごにち"},
                   {"1 日 (月)", " ついたち (げつようび)"},
                   {"1 日 10:00から", " ついたち  じゅうじから"},
                   // The ideographic space parts them alike.
                   {"5\u3000人", " ごにん"},
                   // A word that starts as a counter does, more than one blank, another blank.
                   {"5 日本語", " ご 日本語"},
                   {"Windows 10 日本語版", "Windows  じゅう 日本語版"},
                   {"3 本当に", " さん 本当に"},
                   {"10 人気", " じゅう 人気"},
                   {"5 月曜日", " ご 月曜日"},
                   {"5  人", " ご  人"},
                   {"5\t人", " ご\t人"},
                   {"1 行", " いち 行"},
                   {"1 回実行", " いち 回実行"},
                   // 分 before の and a number: a fraction's parts; 等 after a blank: "and so on".
                   {"1000 分の 1", " せん 分の  いち"},
                   {"10 分の N", " じゅう 分の N"},
                   {"Pentium 4 等", "Pentium  よん 等"},
                   {"4等", " よんとう"},
               });
}

// The days of the week in brackets after a date: one, a range from the first to the last, or days
// and the public holiday listed.
TEST(JapaneseFormsInContextTests, ReadsTheDaysInBracketsAfterADateAsARangeOrAList) {
    expectRead(japaneseNumberSpeller(),
               {
                   {"3月4日(月〜金)", " さんがつ よっか(げつようびからきんようび)"},
                   {"11月3日(金・祝)", " じゅういちがつ みっか(きんようび しゅくじつ)"},
                   {"5/3(土・日・祝)", " ごがつみっか(どようび にちようび しゅくじつ)"},
                   {"1/1（祝）", " いちがつついたち（しゅくじつ）"},
                   {"4/29(月･祝日)", " しがつにじゅうくにち(げつようび しゅくじつ)"},
                   {"3/4（火～木曜）", " さんがつよっか（かようびからもくようび）"},
                   {"6/10(月-水)", " ろくがつとおか(げつようびからすいようび)"},
                   {"3/4(火)", " さんがつよっか(かようび)"},
                   // No day, a range of three or a range to the holiday, and a mark alone, stay.
                   {"3/4(本)", " よんぶんのさん(本)"},
                   {"3月4日(月〜水〜金)", " さんがつ よっか(月〜水〜金)"},
                   {"3月4日(月〜祝)", " さんがつ よっか(月〜祝)"},
                   {"3月4日(月・)", " さんがつ よっか(月・)"},
               });
}

// A year written with an era's capital and a point is a year of that era.
TEST(JapaneseFormsInContextTests, ReadsAYearAfterAnEraLetterAsAYearOfThatEra) {
    expectRead(japaneseNumberSpeller(),
               {
                   {"H.30に開業", " へいせいさんじゅうねんに開業"},
                   {"S.64", " しょうわろくじゅうよねん"},
                   {"R.2から", " れいわにねんから"},
                   {"M.45、T.15", " めいじよんじゅうごねん、 たいしょうじゅうごねん"},
                   {"（H.7）", "（ へいせいななねん）"},
                   {"竣工はS.39年", "竣工は しょうわさんじゅうきゅうねん"},
                   // Past an era's last year, after a letter, with more of a date after it, or
                   // with another letter, no era.
                   {"H.45", "H. よんじゅうご"},
                   {"VH.30", "VH. さんじゅう"},
                   {"A.30", "A. さんじゅう"},
                   {"H.05", "H. ゼロご"},
               });
}

TEST(JapaneseFormsInContextTests, ReadsAMonthAndDayWithASlashAsADateWhereAWordAfterDatesIt) {
    expectRead(japaneseNumberSpeller(),
               {
                   // A fraction's shape, dated by the word after it.
                   {"1/10から", " いちがつとおかから"},
                   {"1/4まで", " いちがつよっかまで"},
                   {"2/3以降", " にがつみっか以降"},
                   {"4/5頃", " しがついつか頃"},
                   {"1/6の予定", " いちがつむいかの予定"},
                   {"5/8発売", " ごがつようか発売"},
                   {"1/2午後3時", " いちがつふつか午後 さんじ"},
                   // A span of dates counts forward, each end a date.
                   {"1/5から1/10", " いちがついつかから いちがつとおか"},
                   {"1/5から1/10まで", " いちがついつかから いちがつとおかまで"},
                   {"5/1から5/3まで", " ごがつついたちから ごがつみっかまで"},
                   {"1/10〜1/15", " いちがつとおか〜 いちがつじゅうごにち"},
                   // Dates by their shape, as before.
                   {"3/15まで", " さんがつじゅうごにちまで"},
                   {"12/25に", " じゅうにがつにじゅうごにちに"},
                   {"2024/1/10から", " にせんにじゅうよねんいちがつとおかから"},
                   // Fractions: no word that dates them, a word that measures them, a span that
                   // does not count forward, a pair no calendar has.
                   {"1/10の確率", " じゅうぶんのいちの確率"},
                   {"1/3程度", " さんぶんのいち程度"},
                   {"1/2に減った", " にぶんのいちに減った"},
                   {"約1/3まで", "約 さんぶんのいちまで"},
                   {"全体の1/4から", "全体の よんぶんのいちから"},
                   {"1/3から1/2", " さんぶんのいちから にぶんのいち"},
                   {"13/16から", " じゅうろくぶんのじゅうさんから"},
                   {"5/32まで", " さんじゅうにぶんのごまで"},
                   {"3/4", " よんぶんのさん"},
               });
}

TEST(JapaneseFormsInContextTests, ReadsAYearAndAMonthWithNoDayAsADate) {
    expectRead(japaneseNumberSpeller(),
               {
                   {"2019-07に発売", " にせんじゅうきゅうねんしちがつに発売"},
                   {"2020/08に開始", " にせんにじゅうねんはちがつに開始"},
                   {"2021/05から", " にせんにじゅういちねんごがつから"},
                   {"2020年08に発売", " にせんにじゅうねんはちがつに発売"},
                   {"2020年12", " にせんにじゅうねんじゅうにがつ"},
                   // A date with its day, a month with its mark, a count after 年, a range of
                   // years, a clock time.
                   {"2019-07-15に発売", " にせんじゅうきゅうねんしちがつじゅうごにちに発売"},
                   {"2019-2020年", " にせんじゅうきゅうからにせんにじゅうねん"},
                   {"9:00-18:00", " くじから じゅうはちじ"},
                   {"2021年10月", " にせんにじゅういちねん じゅうがつ"},
                   {"2021年12か月", " にせんにじゅういちねん じゅうにかげつ"},
               });
}

}  // namespace japanese_forms_in_context_tests
