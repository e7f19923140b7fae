// Ranges and years in every language that has them: a hyphen between numbers that count up, or
// between ends with the same currency, unit, counter, clock time or date, is read as a range; a
// pair after a word that names a score stays a score; decades and years read as a listener
// hears them.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace ranges_and_years_tests {

using number_reading_expectations::expectRead;

using sonavex::Numbers::NumberSpeller;

// Runs the spellers of six languages over short written phrases and pins the full spoken text of
// each. A test hands expectRead one speller and a table whose rows pair the written form with its
// reading, so a new case is a new row. The tests share no state and can run in any order.
// Look-alike rows matter as much as the plain ones: they hold the boundary where a hyphen stops
// meaning a range, so a looser rule shows up there first.
TEST(RangesAndYearsTests, EnglishReadsRangesScoresAndDecades) {
    // A clipped second year is said as written: 1914-18 ends in "eighteen", not "nineteen
    // eighteen". A sign on both ends is spoken twice, as in $5-$10, while $5-10 says "dollars"
    // once, after the second number. 1-3 counts up like any range, so only the word "score" keeps
    // it a score; 3-1 counts down and needs no such word. 555-1234 counts up too, and its three
    // and four digits are what keep it from being a range.
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            // Bare numbers that count up, and ends with the same sign, unit or time.
            {"Cook for 20-30 minutes", "Cook for twenty to thirty minutes"},
            {"The 1990-2000 decade", "The nineteen ninety to two thousand decade"},
            {"9:00-18:00", "nine to eighteen hundred"},
            {"9:30 - 10:15", "nine thirty to ten fifteen"},
            {"10:00 – 11:30", "ten to eleven thirty"},
            {"1914-18", "nineteen fourteen to eighteen"},
            {"2-3 days", "two to three days"},
            {"1990-95", "nineteen ninety to ninety five"},
            {"the 2019-2020 season", "the twenty nineteen to twenty twenty season"},
            {"1000-5000 people", "one thousand to five thousand people"},
            {"ages 0-5", "ages zero to five"},
            {"1.5-2.5 litres", "one point five to two point five litres"},
            {"$5-$10 or $5-10", "five dollars to ten dollars or five to ten dollars"},
            {"£10-£20", "ten pounds to twenty pounds"},
            {"10-20% and 5%-10%", "ten to twenty percent and five percent to ten percent"},
            {"30-40°C", "thirty to forty degrees Celsius"},
            // The second measure names its unit as the first does.
            {"5 km-10 km and 2kg-3kg",
             "five kilometers to ten kilometers and two kilograms to three kilograms"},
            // A score word before the pair, numbers that count down, a local telephone
            // number, a run of hyphens, a name and a difference are no range.
            {"The score is 1-3", "The score is one-three"},
            {"The final score: 2-4 after extra time", "The final score: two-four after extra time"},
            {"won 3-1", "won three-one"},
            {"555-1234", "five hundred fifty five, twelve thirty four"},
            {"1-2-3", "one-two-three"},
            {"COVID-19", "COVID-nineteen"},
            {"1-2=-1", "one minus two equals minus one"},
            // Decades.
            {"in the 1980s", "in the nineteen eighties"},
            {"the '60s and the 80s", "the sixties and the eighties"},
            {"the 2000s", "the two thousands"},
            {"the 1920s and '30s", "the nineteen twenties and thirties"},
        });
}

// The doubled and trailing blanks belong to the expected text. Spelled numbers come with a blank
// on either side, on top of the one already in the input, so "for 20" gives two blanks before
// "twenty". Trimming them in these rows would change what is being tested.
TEST(RangesAndYearsTests, LuxTtsReadsRangesScoresAndDecades) {
    // The wording differs from the plain English speller in places: 9:00 keeps its "o'clock", and
    // tens and units are joined by a hyphen, as in "ninety-five". The choice between range, score
    // and decade comes out the same, so a change to that choice needs both tables looked at.
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Cook for 20-30 minutes", "Cook for  twenty  to  thirty  minutes"},
                   {"The 1990-2000 decade", "The  nineteen ninety  to  two thousand  decade"},
                   {"9:00-18:00", " nine o'clock  to  eighteen hundred "},
                   {"1990-95", " nineteen ninety  to  ninety-five "},
                   {"4-6 weeks", " four  to  six  weeks"},
                   {"$5-10", " five  to   ten  dollars "},
                   {"€5-€8", "  five  euros  to   eight  euros "},
                   {"30-40°C", " thirty  to  forty  degrees Celsius"},
                   {"The score was 3-1", "The score was  three - one "},
                   {"The score is 1-3", "The score is  one - three "},
                   {"555-1234", " five hundred fifty-five, twelve thirty-four "},
                   // Decades, to their "s".
                   {"1990s", " nineteen nineties "},
                   {"the '60s", "the  sixties "},
                   {"in the 1980s and the 80s", "in the  nineteen eighties  and the  eighties "},
                   {"the 2000s", "the  two thousands "},
               });
}

// Three digits and four that are written as a local telephone number is make a range where a
// unit, a percent or a currency follows them: a telephone number measures nothing.
TEST(RangesAndYearsTests, AUnitAfterATelephoneNumbersShapeMakesARange) {
    // 250-1250 and 555-1234 have the same shape and both count up, so the unit alone tells them
    // apart. With one, 1250 is said as a quantity, "one thousand two hundred fifty", and not in
    // pairs as 1234 is in "twelve thirty four". "Call" goes further and has the number said digit
    // by digit.
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"Add 250-1250 mg",
                    "Add two hundred fifty to one thousand two hundred fifty "
                    "milligrams"},
                   {"Take 250-1250 ml daily",
                    "Take two hundred fifty to one thousand two hundred "
                    "fifty milliliters daily"},
                   {"a rise of 350-1250%",
                    "a rise of three hundred fifty to one thousand two "
                    "hundred fifty percent"},
                   // Traps: no unit after them, a telephone number announced.
                   {"Call 555-1234", "Call five five five, one two three four"},
                   {"It was 555-1234", "It was five hundred fifty five, twelve thirty four"},
               });
    // Here the thousands are followed by a comma, "one thousand, two hundred fifty", which the
    // plain English reading above does without.
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {{"Add 250-1250 mg",
                 "Add  two hundred fifty  to  one thousand, two hundred fifty  milligrams"}});
    // The unit is said once, after the second end, and 1250 starts with a bare "mil", since
    // Spanish puts no "un" before it.
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {{"Añadir 250-1250 mg",
                 "Añadir doscientos cincuenta a mil doscientos cincuenta "
                 "miligramos"}});
    // "Cent" takes no "s" in "deux cent cinquante" because another number follows it, and the
    // range word is "à" with its accent.
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {{"Ajouter 250-1250 mg",
                 "Ajouter deux cent cinquante à mille deux cent cinquante "
                 "milligrammes"}});
}

// Scores and ranges share the word "a" in Spanish, so "el marcador 1-3" sounds like a range would.
// What the score rows guard is that 2-1, which counts down, still gets its "a" after "ganaron".
TEST(RangesAndYearsTests, SpanishReadsRangesScoresAndDecades) {
    // A clock range that stands alone gains an opening "de": 9:00-18:00 becomes "de nueve a
    // dieciocho". Where the text already has "de" or "desde las", none is added, or the listener
    // would hear it twice. Both ends agree with a feminine noun, so 21-31 personas gives
    // "veintiuna a treinta y una". A decade loses its written "s": "los 80s" is "los ochenta".
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"10-12 años", "diez a doce años"},
                   {"20-30 minutos", "veinte a treinta minutos"},
                   {"9:00-18:00", "de nueve a dieciocho"},
                   {"abierto de 9:00-14:00", "abierto de nueve a catorce"},
                   {"desde las 9:00-18:00", "desde las nueve a dieciocho"},
                   {"9:30 – 13:00", "de nueve y media a trece"},
                   {"3-4 huevos", "tres a cuatro huevos"},
                   {"1990-2000", "mil novecientos noventa a dos mil"},
                   {"5-10 € y 5 €-10 €", "cinco a diez euros y cinco euros a diez euros"},
                   {"2-3 tazas", "dos a tres tazas"},
                   {"21-31 personas", "veintiuna a treinta y una personas"},
                   {"el marcador 1-3", "el marcador uno a tres"},
                   {"con un resultado de 0-2", "con un resultado de cero a dos"},
                   {"ganaron 2-1", "ganaron dos a uno"},
                   {"los '60s", "los sesenta"},
                   {"los 80s", "los ochenta"},
                   {"los 1990s", "los mil novecientos noventa"},
               });
}

// Unlike Spanish, both ends of a clock range name their hours: 9:00-18:00 is "de neuf heures à
// dix-huit heures". The opening "de" is left out when the text has one already, and also in the
// row written 9h-18h after "ouvert".
TEST(RangesAndYearsTests, FrenchReadsRangesScoresAndDecades) {
    // The gender of the noun after the pair reaches back to the first number: 1-2 cuillères starts
    // with "une", while the score 1-3 starts with "un".
    expectRead(
        sonavex::Numbers::frenchNumberSpeller(),
        {
            {"10-12 ans", "dix à douze ans"},
            {"20-30 minutes", "vingt à trente minutes"},
            {"9:00-18:00", "de neuf heures à dix-huit heures"},
            {"ouvert de 9:00 – 18:00", "ouvert de neuf heures à dix-huit heures"},
            {"14h30-16h00", "de quatorze heures trente à seize heures"},
            {"10:00 – 11:30", "de dix heures à onze heures trente"},
            {"ouvert 9h-18h.", "ouvert neuf heures à dix-huit heures."},
            {"8-10 personnes", "huit à dix personnes"},
            {"les années 1990-2000", "les années mille neuf cent quatre-vingt-dix à deux mille"},
            {"5-10 €", "cinq à dix euros"},
            {"1-2 cuillères", "une à deux cuillères"},
            {"un score de 1-3", "un score de un à trois"},
            {"le résultat 0-2", "le résultat zéro à deux"},
            {"les 1990s", "les mille neuf cent quatre-vingt-dix"},
        });
}

// A year is read digit by digit and a count as a number, and 年 after the second end settles it for
// both ends: 2021-2025年 gives 二零二一到二零二五年. In 3月8日-10日 the second date has no month, and none is
// supplied.
TEST(RangesAndYearsTests, MandarinReadsRangesScoresAndYears) {
    // Two digits before 年 may name a year or count years. With nothing else beside them, 99年 and
    // 08年 are read by digits, yet 50年 is the count 五十年. Context can overrule the value: 过了 before
    // 90年 makes it a count, 九十年. A generation with 后 goes by digits, so 90后 is 九零后, while the
    // decade 90年代 is 九十年代.
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"3月8日-3月10日", "三月八日到三月十日"},
                   {"3月8日-10日", "三月八日到十日"},
                   {"2024年5月1日-2024年5月3日", "二零二四年五月一日到二零二四年五月三日"},
                   {"2021年-2025年", "二零二一年到二零二五年"},
                   {"3个-5个", "三个到五个"},
                   {"10:00-11:30", "十点到十一点三十分"},
                   {"9:00-18:00", "九点到十八点"},
                   {"1000元-2000元", "一千元到两千元"},
                   {"3-5天", "三到五天"},
                   {"20-30分钟", "二十到三十分钟"},
                   {"2021-2025年", "二零二一到二零二五年"},
                   {"1990-95年", "一九九零到九五年"},
                   {"比分1-3", "比分一比三"},
                   // Two digits that name a year, and a generation.
                   {"他98年大学毕业", "他九八年大学毕业"},
                   {"85年出生", "八五年出生"},
                   {"08年", "零八年"},
                   {"99年", "九九年"},
                   {"90后", "九零后"},
                   {"95后", "九五后"},
                   {"80后和00后", "八零后和零零后"},
                   // Two digits that count years.
                   {"10年来", "十年来"},
                   {"过了90年", "过了九十年"},
                   {"50年", "五十年"},
                   {"90年代", "九十年代"},
               });
}

// から joins the two ends of a range and たい the two sides of a score, which スコア or 得点 before the
// pair announces.
TEST(RangesAndYearsTests, JapaneseReadsRangesAndScores) {
    // The blank in front of a spelled number is part of the expected text. A second blank follows
    // から when each end carries its own unit or time, as in 1000円-2000円; when the ends are bare or
    // share one unit, as in 20-30分, the range runs on without it. Minutes change their sound with
    // the number: 30分 ends in じゅっぷん.
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"1000円-2000円", " せんえんから にせんえん"},
                   {"9:00-18:00", " くじから じゅうはちじ"},
                   {"10:00-11:30", " じゅうじから じゅういちじさんじゅっぷん"},
                   {"3個-5個", " さんこから ごこ"},
                   {"3-5", " さんからご"},
                   {"20-30分", " にじゅうからさんじゅっぷん"},
                   {"5-10%", " ごからじゅうパーセント"},
                   {"1990-2000年", " せんきゅうひゃくきゅうじゅうからにせんねん"},
                   {"スコアは1-3", "スコアは いちたいさん"},
                   {"得点は2-4", "得点は にたいよん"},
               });
}

// A year, a hyphen and two digits can be a month or a clipped second year. 2009-10 fits both, and
// beside "season" it is a span, "two thousand nine to ten". In 2019-10 the 10 could not close a
// span that starts at 19, and it is October.
TEST(RangesAndYearsTests, EveryLanguageReadsAYearAndAMonthWithNoDay) {
    // The month moves ahead of the year, and in "2019-07 to 2019-09" each side is turned round by
    // itself. With a day the longer date wins, so 2019-07-15 must not stop at July. 13 is no month
    // and leaves two numbers parted by a comma, and the letter before A2019-07 keeps it a code,
    // its zero spoken.
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"Released 2019-07 in Japan.", "Released July twenty nineteen in Japan."},
                   {"The 2019-10 issue", "The October twenty nineteen issue"},
                   {"since 2020/08", "since August twenty twenty"},
                   {"2019-07 to 2019-09", "July twenty nineteen to September twenty nineteen"},
                   // A date with its day, a span of seasons, a range of years, a code, no month.
                   {"2019-07-15", "July fifteenth, twenty nineteen"},
                   {"the 2009-10 season", "the two thousand nine to ten season"},
                   {"the 2019-2020 term", "the twenty nineteen to twenty twenty term"},
                   {"A2019-07", "A two thousand nineteen-zero seven"},
                   {"2019-13", "twenty nineteen, thirteen"},
               });
    // The blank before the full stop is expected: it is the one that closes the spelled year.
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {{"Released 2019-07.", "Released  July  twenty nineteen ."}});
    // Spanish links month and year with "de". After "temporada", 11 is the second year of a span
    // and not November.
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"Se lanzó en 2019-07.", "Se lanzó en julio de dos mil diecinueve."},
                   {"desde 2021-05", "desde mayo de dos mil veintiuno"},
                   {"la temporada 2010-11", "la temporada dos mil diez a once"},
               });
    // French sets the month straight before the year with no linking word, and 13 again falls back
    // to two numbers with a comma.
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"Sorti en 2019-07.", "Sorti en juillet deux mille dix-neuf."},
                   {"depuis 2021-05", "depuis mai deux mille vingt et un"},
                   {"2019-13", "deux mille dix-neuf, treize"},
               });
}

}  // namespace ranges_and_years_tests
