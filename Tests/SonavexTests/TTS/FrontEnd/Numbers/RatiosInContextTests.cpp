// Two numbers parted by a colon that a word right beside them names a ratio read as a ratio in
// every language that has the form: "two to three", «dos a tres», «deux pour trois», 二比三,
// さんたいいち, before the pair is taken for a clock time. Without the word a clock time stays a
// clock time and a score a score, and a hyphen between counts still makes a range.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace ratios_in_context_tests {

using number_reading_expectations::expectRead;

TEST(RatiosInContextTests, EnglishReadsARatioWithTo) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            {"Mix them in a ratio of 2:3.", "Mix them in a ratio of two to three."},
            {"The ratio is 1:20", "The ratio is one to twenty"},
            {"The ratio of 1:20 was kept", "The ratio of one to twenty was kept"},
            {"a ratio of about 3:1", "a ratio of about three to one"},
            {"Ratio: 1:4", "Ratio: one to four"},
            {"a 16:9 ratio", "a sixteen to nine ratio"},
            {"a 1:50 scale model", "a one to fifty scale model"},
            // Traps: a clock time and a score with no word of a ratio beside them, a
            // range of counts.
            {"at 2:30", "at two thirty"},
            {"Meet at 1:20 and keep the ratio.", "Meet at one twenty and keep the ratio."},
            {"Italy led 1:0 at the break", "Italy led one:zero at the break"},
            {"They ate 2-3 portions in a ratio", "They ate two to three portions in a ratio"},
        });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"a ratio of 2:3", "a ratio of  two  to  three "},
                   {"at 2:30", "at  two thirty "},
               });
}

TEST(RatiosInContextTests, SpanishReadsARatioWithA) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"una relación 2:1", "una relación dos a uno"},
                   {"en una proporción de 1:20", "en una proporción de uno a veinte"},
                   {"La relación es 3:1", "La relación es tres a uno"},
                   {"a escala 1:50", "a escala uno a cincuenta"},
                   // Traps: clock times.
                   {"a la 1:20", "a la una y veinte"},
                   {"Quedamos a las 2:30", "Quedamos a las dos y media"},
               });
}

TEST(RatiosInContextTests, FrenchReadsARatioWithPour) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"une proportion de 2:3", "une proportion de deux pour trois"},
                   {"un ratio de 1:20", "un ratio de un pour vingt"},
                   {"un rapport 2:1", "un rapport deux pour un"},
                   {"un rapport de 3:2 environ", "un rapport de trois pour deux environ"},
                   // Traps: clock times, a range of counts.
                   {"à 1:20", "à une heure vingt"},
                   {"Rendez-vous à 2:30", "Rendez-vous à deux heures trente"},
                   {"une proportion de 2-3 personnes", "une proportion de deux à trois personnes"},
               });
}

TEST(RatiosInContextTests, MandarinReadsARatioWithBi) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"比例为2:3", "比例为二比三"},
                   {"比例为2∶3", "比例为二比三"},
                   {"男女比为3:2", "男女比为三比二"},
                   {"男女比例约为3:2", "男女比例约为三比二"},
                   {"2:3的比例", "二比三的比例"},
                   {"比例尺1:50000", "比例尺一比五万"},
                   // Traps: clock times, a range of counts.
                   {"下午2:30", "下午两点三十分"},
                   {"19:30比赛开始", "十九点三十分比赛开始"},
                   {"对比2:30的结果", "对比两点三十分的结果"},
                   {"比例为20-30%", "比例为百分之二十到百分之三十"},
               });
}

TEST(RatiosInContextTests, JapaneseReadsARatioWithTai) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"3:1の比率", " さんたいいちの比率"},
                   {"男女比は3:1", "男女比は さんたいいち"},
                   {"比率は1:20", "比率は いちたいにじゅう"},
                   {"3:1の割合で混ぜる", " さんたいいちの割合で混ぜる"},
                   // A particle and a verb of mixing, dividing or splitting after the pair.
                   {"砂糖と塩を3:1で混ぜる", "砂糖と塩を さんたいいちで混ぜる"},
                   {"水と酢を2:1で割る", "水と酢を にたいいちで割る"},
                   {"1:10で薄めて使う", " いちたいじゅうで薄めて使う"},
                   {"利益を7:3に分ける", "利益を ななたいさんに分ける"},
                   {"4:1で配合する", " よんたいいちで配合する"},
                   // Traps: clock times, a range of counts, a score.
                   {"9:00で締め切る", " くじで締め切る"},
                   {"14:00で割る", " じゅうよじで割る"},
                   {"3:1で勝った", " さんたいいちで勝った"},
                   {"比率は高いが、2:30に出発", "比率は高いが、 にじさんじゅっぷんに出発"},
                   {"午後2:30に", "午後 にじさんじゅっぷんに"},
                   {"9:30の電車", " くじさんじゅっぷんの電車"},
                   {"比率は2-3割", "比率は にからさんわり"},
               });
}

}  // namespace ratios_in_context_tests
