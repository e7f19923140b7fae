// Chinese and Japanese numbers and marks decided by what the writing itself marks beside them:
// days of the week in brackets wherever two or more of them stand, a fraction set apart by blanks
// amid words written without them, a sign of comparison before a unit's letters or between letters
// alone, a hyphen that joins a model's name to its number, the letter w for 万 before a word that
// bounds a count, two numbers the particles around them make a shop's name, and a counter spelt
// in kana after one blank. Each class has the rows that fire and the rows the same words leave as
// they read without the rule.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace brackets_signs_and_particles_in_context_tests {

using number_reading_expectations::expectRead;

using sonavex::Numbers::englishNumberSpeller;
using sonavex::Numbers::japaneseNumberSpeller;
using sonavex::Numbers::mandarinNumberSpeller;

// Two days or more in brackets, or one written out, name days after a time, a word or nothing;
// a day's letter alone names a day only after a date.
TEST(BracketsSignsAndParticlesInContextTests, JapaneseReadsDaysInBracketsWhereverTwoOrMoreStand) {
    expectRead(japaneseNumberSpeller(),
               {
                   {"定休日は(日・月)です。", "定休日は(にちようび げつようび)です。"},
                   {"営業時間 10:00～19:00(土日祝)",
                    "営業時間  じゅうじから じゅうくじ(どようび にちようび しゅくじつ)"},
                   {"営業時間 10:00～19:00（土日祝）",
                    "営業時間  じゅうじから じゅうくじ（どようび にちようび しゅくじつ）"},
                   {"(月〜金)は営業", "(げつようびからきんようび)は営業"},
                   {"休み：（土・日）", "休み：（どようび にちようび）"},
                   {"定休日(日曜)", "定休日(にちようび)"},
                   {"3/4(土日)", " さんがつよっか(どようび にちようび)"},
                   // A day's letter alone after no date, a word that opens with a day's letter, a
                   // list that ends on its mark, a range of three.
                   {"家賃(月)", "家賃(月)"},
                   {"定休日は(日)です", "定休日は(日)です"},
                   {"(日本)", "(日本)"},
                   {"(月・)", "(月・)"},
                   {"(月〜水〜金)", "(月〜水〜金)"},
               });
    // No Chinese writing names days by these letters.
    expectRead(mandarinNumberSpeller(), {{"休息日(日・月)", "休息日(日・月)"}});
}

TEST(BracketsSignsAndParticlesInContextTests, AFractionSetApartByBlanksReadsAmidUnspacedWords) {
    expectRead(japaneseNumberSpeller(),
               {
                   {"全体の 3 / 4 が賛成した。", "全体の  よんぶんのさん が賛成した。"},
                   {"約 1 / 3 の人", "約  さんぶんのいち の人"},
                   // No word beside it, a count over a part, two sizes a counter counts.
                   {"1 / 4", " いち /  よん"},
                   {"の 24 / 7 で", "の  にじゅうよん /  なな で"},
                   {"定員 3 / 4 人", "定員  さん /  よにん"},
               });
    expectRead(mandarinNumberSpeller(),
               {
                   {"全体的 3 / 4 同意。", "全体的 四分之三 同意。"},
                   // A count over a part, two sizes a measure word counts.
                   {"24 / 7 营业", "二十四 / 七 营业"},
                   {"格式中的 16 / 32 位的位图", "格式中的 十六 / 三十二 位的位图"},
               });
    expectRead(englishNumberSpeller(), {{"page 1 / 4 of it", "page one / four of it"}});
}

// A sign of comparison no other text writes is a bound before a number whose unit's letters no
// symbol names, and compares letters alone.
TEST(BracketsSignsAndParticlesInContextTests, ASignOfComparisonBoundsAUnitsLettersAndLetters) {
    expectRead(mandarinNumberSpeller(),
               {
                   {"血压≥140mmHg为高血压。", "血压大于等于一百四十mmHg为高血压。"},
                   {"血压 ≥ 140mmHg", "血压 大于等于一百四十mmHg"},
                   {"若x≤y则", "若x小于等于y则"},
                   // Letters compared by a sign other text writes too, a word, an equals sign.
                   {"若a>b则", "若a>b则"},
                   {"若x≤yz则", "若x≤yz则"},
                   {"若A=B", "若A=B"},
               });
    expectRead(japaneseNumberSpeller(), {
                                            {"x≦yを示せ。", "x しょうなりイコールyを示せ。"},
                                            {"a≧b≧c", "a だいなりイコールbだいなりイコールc"},
                                            {"x≦5を示せ。", "x はごいかを示せ。"},
                                            {"ax≦yを示せ。", "ax≦yを示せ。"},
                                        });
    expectRead(englishNumberSpeller(), {
                                           {"BP ≥ 140mmHg", "BP at least one hundred forty mmHg"},
                                           {"if x ≤ y", "if x less than or equal to y"},
                                           {"if x > y", "if x > y"},
                                           {"x + 140mmHg = 5", "x + one hundred forty mmHg = five"},
                                       });
}

// A hyphen between an ideograph and a number that the same ideograph follows joins a name to its
// number; anything else after the number leaves the minus.
TEST(BracketsSignsAndParticlesInContextTests, AHyphenBeforeANumberTheNamesKindFollowsIsNoMinus) {
    expectRead(mandarinNumberSpeller(), {
                                            {"轰-6轰炸机起飞。", "轰-六轰炸机起飞。"},
                                            {"运-20运输机", "运-二十运输机"},
                                            {"气温-3度", "气温负三度"},
                                            {"停车场在-1楼", "停车场在负一楼"},
                                            {"歼-20。", "歼负二十。"},
                                            {"运-2.5运", "运负二点五运"},
                                        });
    expectRead(japaneseNumberSpeller(),
               {{"気温は-3度まで下がる。", "気温は マイナスさんどまで下がる。"}});
}

TEST(BracketsSignsAndParticlesInContextTests, MandarinReadsWAsWanBeforeAWordThatBoundsACount) {
    expectRead(mandarinNumberSpeller(), {
                                            {"年薪80w左右。", "年薪八十万左右。"},
                                            {"粉丝100w以上", "粉丝一百万以上"},
                                            {"80w左侧", "八十w左侧"},
                                            {"100w以内", "一百w以内"},
                                        });
}

// Where no score's words claim them, two numbers joined by a hyphen that the particles around
// them make a noun are a name.
TEST(BracketsSignsAndParticlesInContextTests, APairTheParticlesMakeANounIsAName) {
    expectRead(mandarinNumberSpeller(),
               {
                   {"7-11的饭团很好吃。", "七十一的饭团很好吃。"},
                   {"我们在楼下7-11的门口见。", "我们在楼下七十一的门口见。"},
                   // A score's frame, a counted range, a range with no particle, a range 的 joins
                   // to what it bounds after a word that relates it.
                   {"以3-1的比分获胜", "以三比一的比分获胜"},
                   {"7-11点的课", "七到十一点的课"},
                   {"在7-11之间", "在七到十一之间"},
                   {"N 在1-12的范围里取值", "N 在一到十二的范围里取值"},
               });
    expectRead(japaneseNumberSpeller(),
               {
                   {"駅前の7-11で待ち合わせた。", "駅前の セブンイレブンで待ち合わせた。"},
                   {"近くの7-11に寄った。", "近くの セブンイレブンに寄った。"},
                   {"資料の5-6ページ", "資料の ごからろくページ"},
                   {"日本は1-2で敗れた", "日本は いちたいにで敗れた"},
                   {"近く7-11に", "近く ななからじゅういちに"},
               });
}

// A counter spelt in kana ends its word, whatever follows it; one spelt in ideographs after a
// blank counts only before what a count takes, as it may run on into a longer word.
TEST(BracketsSignsAndParticlesInContextTests, JapaneseCountsWithAKanaCounterAfterABlank) {
    expectRead(japaneseNumberSpeller(), {
                                            {"コップを 2 つ並べた。", "コップを  ふたつ並べた。"},
                                            {"卵を 1 つ割る。", "卵を  ひとつ割る。"},
                                            {"りんごを 3 個買った。", "りんごを  さん 個買った。"},
                                            {"5 日本語", " ご 日本語"},
                                        });
}

}  // namespace brackets_signs_and_particles_in_context_tests
