// Two numbers joined by a mark, read by the words around them in every language that has each
// class: a score beside a word of winning, losing, drawing or leading, or in a tennis line of
// sets, is never a range; a pair before a shop noun is a name; a wave dash, a tilde or a long
// dash makes a Mandarin or Japanese range; a meridiem after a range of hours makes both ends
// times; «entre» and "between" end a range with «y», «et», "and"; a slash between a part and a
// whole reads "out of" where a word of marking, a noun of people or a unit of time says so, and
// never glues two numbers into one. The traps stay as they read without the words: a noun
// counted after the pair, a score word inside a longer word, dates and clock times. No pair is
// read as one number: two numbers no rule reads are said apart, and a score whose counts would be
// heard as one is said with a word between them.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2P.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberWords.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace scores_and_ranges_in_context_tests {

using number_reading_expectations::expectRead;

TEST(ScoresAndRangesInContextTests, EnglishReadsAScoreBesideTheWordsOfAResult) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   // A word of winning, losing, drawing or leading before or after the pair,
                   // however far back in its clause, whichever side is larger.
                   {"Spain lost 1-2 to Morocco", "Spain lost one-two to Morocco"},
                   {"Chelsea beat Arsenal 2-3 in the final.",
                    "Chelsea beat Arsenal two-three in the final."},
                   {"They drew 2-2 with Leeds", "They drew two-two with Leeds"},
                   {"Liverpool were trailing 0-1 at half time",
                    "Liverpool were trailing zero-one at half time"},
                   {"The Lakers lost 98-102 to the Warriors.",
                    "The Lakers lost ninety eight to one hundred two to the Warriors."},
                   {"a 3-1 win over Chelsea and a 1-3 defeat",
                    "a three-one win over Chelsea and a one-three defeat"},
                   {"Italy led 1:0 at the break", "Italy led one:zero at the break"},
                   {"We won 1–2 on aggregate", "We won one–two on aggregate"},
                   {"The score after a long evening of football in the pouring rain was 1-3",
                    "The score after a long evening of football in the pouring rain was one-three"},
                   // A tennis line of sets, with or without a word of a result.
                   {"She won 6-4, 3-6, 7-5", "She won six-four, three-six, seven-five"},
                   {"Djokovic 4-6, 6-3, 7-6", "Djokovic four-six, six-three, seven-six"},
                   // Traps: a noun or unit the pair counts after a word of losing, a word of a
                   // result in another clause or only inside another word, ages that are no sets,
                   // dates and clock times.
                   {"She lost 20-30 pounds", "She lost twenty to thirty pounds"},
                   {"We lost 2-3 games this season", "We lost two to three games this season"},
                   {"He won 10-20 times and lost 5-10%",
                    "He won ten to twenty times and lost five to ten percent"},
                   {"In the 2019-2020 season they won the league",
                    "In the twenty nineteen to twenty twenty season they won the league"},
                   {"In 2019-2020, they won the league",
                    "In twenty nineteen to twenty twenty, they won the league"},
                   // "score" is no word inside "underscore", wherever a look back starts.
                   {"underscore keys were pressed on and off in the years 2019-2020",
                    "underscore keys were pressed on and off in the years twenty nineteen to "
                    "twenty twenty"},
                   {"a 1-1 draw and a 2-0 lead", "a one-one draw and a two-zero lead"},
                   {"Draw lines from 1-5.", "Draw lines from one to five."},
                   {"weight loss of 1-2 kg", "weight loss of one to two kilograms"},
                   {"children aged 5-6, 6-7", "children aged five to six, six to seven"},
                   {"they lost on 2024-05-06", "they lost on May sixth, twenty twenty four"},
                   {"they won at 10:30", "they won at ten thirty"},
               });
}

TEST(ScoresAndRangesInContextTests, LuxTtsReadsAScoreBesideTheWordsOfAResult) {
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Spain lost 1-2 to Morocco", "Spain lost  one - two  to Morocco"},
                   {"She won 6-4, 3-6, 7-5", "She won  six - four ,  three - six ,  seven - five "},
                   {"a 2-3 defeat", "a  two - three  defeat"},
                   {"She lost 20-30 pounds", "She lost  twenty  to  thirty  pounds"},
               });
}

TEST(ScoresAndRangesInContextTests, SpanishReadsAScoreWithA) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"España perdió 1-2 ante Marruecos", "España perdió uno a dos ante Marruecos"},
                   {"El Madrid ganó 3-1 al Barcelona", "El Madrid ganó tres a uno al Barcelona"},
                   {"Empataron 2-2 en casa", "Empataron dos a dos en casa"},
                   {"una victoria 0-3 del Betis", "una victoria cero a tres del Betis"},
                   {"Cayeron 98-102 ayer", "Cayeron noventa y ocho a ciento dos ayer"},
                   {"Ganó 6-4, 3-6, 7-5", "Ganó seis a cuatro, tres a seis, siete a cinco"},
                   // Traps: a noun counted after a verb of losing, a range after «de».
                   {"Perdió 20-30 kilos", "Perdió veinte a treinta kilos"},
                   {"de 10-15 personas", "de diez a quince personas"},
                   {"ganó el 2024-05-06", "ganó el seis de mayo de dos mil veinticuatro"},
               });
}

TEST(ScoresAndRangesInContextTests, FrenchReadsAScoreWithA) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"La France s'est inclinée 1-2 face au Maroc",
                    "La France s'est inclinée un à deux face au Maroc"},
                   {"Il a battu l'Espagne 3-1", "Il a battu l'Espagne trois à un"},
                   {"Lyon a gagné 2-0 contre Nice", "Lyon a gagné deux à zéro contre Nice"},
                   {"une victoire 1-4 à domicile", "une victoire un à quatre à domicile"},
                   {"match nul 2:2 hier", "match nul deux à deux hier"},
                   // Traps: a noun counted after a verb of losing, a range after «de».
                   {"Ils ont perdu 10-15 kilos", "Ils ont perdu dix à quinze kilos"},
                   {"de 10-15 personnes", "de dix à quinze personnes"},
               });
}

TEST(ScoresAndRangesInContextTests, MandarinReadsAScoreWithBi) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"北京国安2-3不敌上海申花", "北京国安二比三不敌上海申花"},
                   {"湖人队以98-102负于勇士队", "湖人队以九十八比一百零二负于勇士队"},
                   {"主队以3-2险胜客队", "主队以三比二险胜客队"},
                   {"比分最终定格在2:2", "比分最终定格在二比二"},
                   {"双方战成1-1平", "双方战成一比一平"},
                   {"比赛以2-1结束", "比赛以二比一结束"},
                   {"中国队2-1战胜日本队", "中国队二比一战胜日本队"},
                   {"上半场0-1落后", "上半场零比一落后"},
                   {"主队3-1胜客队", "主队三比一胜客队"},
                   // Traps: a measure word or a counter after the pair, a score word only inside
                   // a longer word, a range that opens no score.
                   {"他减肥输了10-20斤", "他减肥输了十到二十斤"},
                   {"落后10-20年", "落后十到二十年"},
                   {"对比分析2019-2020年的数据", "对比分析二零一九到二零二零年的数据"},
                   {"对比数据2019-2020年", "对比数据二零一九到二零二零年"},
                   {"挑战成功2019-2020年", "挑战成功二零一九到二零二零年"},
                   {"10-20平方米", "十到二十平方米"},
                   {"3-5天", "三到五天"},
                   // Two numbers only blanks part, said apart where their words would run on.
                   {"还有10 3", "还有十， 三"},
                   {"还有20 10000", "还有二十， 一万"},
                   {"还有2.1 4", "还有二点一， 四"},
                   // Traps: a list that does not run on.
                   {"还有1 2", "还有一 二"},
               });
}

TEST(ScoresAndRangesInContextTests, JapaneseReadsAScoreWithTai) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"日本は1-2で敗れた", "日本は いちたいにで敗れた"},
                   {"日本代表が2-1で逆転勝ち", "日本代表が にたいいちで逆転勝ち"},
                   {"1-1の引き分け", " いちたいいちの引き分け"},
                   {"3-0で勝利した", " さんたいゼロで勝利した"},
                   {"スコアは1-3だった", "スコアは いちたいさんだった"},
                   // Traps: a counter after the pair, a score word only inside a longer word.
                   {"試合は10-20分遅れた", "試合は じゅうからにじゅっぷん遅れた"},
                   {"10-20人で勝った", " じゅうからにじゅうにんで勝った"},
                   {"獲得点数2019-2020年", "獲得点数 にせんじゅうきゅうからにせんにじゅうねん"},
                   {"3-5", " さんからご"},
               });
}

TEST(ScoresAndRangesInContextTests, APairBeforeAShopNounIsAName) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"楼下有一家7-11便利店", "楼下有一家七十一便利店"},
                   {"7-11门店", "七十一门店"},
                   // Counted shops take a measure word; a noun alone after a range is no name.
                   {"3-5家店", "三到五家店"},
                   {"10-20人", "十到二十人"},
               });
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"a 7-11 store", "a seven eleven store"},
                   {"10-15 stores", "ten to fifteen stores"},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {{"a 7-11 store", "a  seven eleven  store"}});
}

TEST(ScoresAndRangesInContextTests, AWaveDashTildeOrLongDashMakesAMandarinOrJapaneseRange) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"步行需要10~20分钟", "步行需要十到二十分钟"},
                   {"2023~2025年", "二零二三到二零二五年"},
                   {"10～20人", "十到二十人"},
                   {"10—20人", "十到二十人"},
                   {"3〜5天", "三到五天"},
                   {"1000元～2000元", "一千元到两千元"},
               });
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"10〜20分", " じゅうからにじゅっぷん"},
                   {"1000円〜2000円", " せんえんから にせんえん"},
                   {"9:00〜18:00", " くじから じゅうはちじ"},
                   {"10~20人", " じゅうからにじゅうにん"},
                   {"3〜5日", " さんからいつか"},
               });
    // A tilde in English is no range mark.
    expectRead(sonavex::Numbers::englishNumberSpeller(), {{"10~20", "ten~twenty"}});
}

TEST(ScoresAndRangesInContextTests, TheMandarinFrontEndReadsARangeMarkBetweenHanziNumeralsAsDao) {
    const std::vector<number_reading_expectations::ReadingCase> cases = {
        {"三～五人", "三到五人"},
        {"两~三天", "两到三天"},
        {"十〜二十分钟", "十到二十分钟"},
        {"一百—两百元", "一百到两百元"},
        {"步行需要10~20分钟", "步行需要十到二十分钟"},
        // A mark beside no numeral, or after one at the text's end, stays as it is.
        {"好～", "好～"},
        {"三～", "三～"},
        {"三～好", "三～好"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(sonavex::MandarinG2P::textForPhonemizer(text), expected) << text;
    }
}

TEST(ScoresAndRangesInContextTests, AMeridiemAfterARangeOfHoursMakesBothEndsTimes) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"served 7-10am", "served seven to ten a m"},
                   {"9-11am and 4-6pm", "nine to eleven a m and four to six p m"},
                   {"Open 9-5pm", "Open nine to five p m"},
                   {"6.30-9.30pm", "six thirty to nine thirty p m"},
                   {"10 - 11 pm", "ten to eleven p m"},
                   // No meridiem after the second end, an hour past twelve: no times.
                   {"7-10 apples", "seven to ten apples"},
                   {"13-15pm", "thirteen to fifteen pm"},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Open 10am-4pm", "Open  ten a m to  four p m"},
                   {"Open 9-5pm", "Open  nine  to  five p m"},
                   {"6.30-9.30pm", " six thirty  to  nine thirty p m"},
                   {"at 9PM or 7 AM", "at  nine p m or  seven  a m"},
               });
}

TEST(ScoresAndRangesInContextTests, BetweenEndsARangeWithAnd) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"entre 15-20 €", "entre quince y veinte euros"},
                   {"Entre 5-10 personas", "Entre cinco y diez personas"},
                   {"entre las 9:00-18:00", "entre las nueve y dieciocho"},
                   {"de 15-20 €", "de quince a veinte euros"},
               });
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"entre 10-15 personnes", "entre dix et quinze personnes"},
                   {"entre 9:00-18:00", "entre neuf heures et dix-huit heures"},
                   {"de 10-15 personnes", "de dix à quinze personnes"},
               });
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"between 5-10 people", "between five and ten people"},
                   {"between 9:00-17:00", "between nine and seventeen hundred"},
                   {"from 5-10 people", "from five to ten people"},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {{"between 5-10 people", "between  five  and  ten  people"}});
}

TEST(ScoresAndRangesInContextTests, ASlashReadsOutOfWhereTheWordsAroundSaySo) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"9/10 dentists agree", "nine out of ten dentists agree"},
                   {"4/5 doctors recommend it", "four out of five doctors recommend it"},
                   {"She scored 9/10 on the test", "She scored nine out of ten on the test"},
                   {"a rating of 8/10", "a rating of eight out of ten"},
                   // A fraction of one thing, and numbers apart with nothing to say otherwise.
                   {"3/4 of the votes", "three quarters of the votes"},
                   {"open 24/7", "open twenty four seven"},
                   {"50/50 and 9/11", "fifty fifty and nine eleven"},
                   {"Mark 9/11 on the calendar", "Mark nine eleven on the calendar"},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {{"9/10 dentists agree", " nine  out of  ten  dentists agree"}});
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"sacó un 8/10 en el examen", "sacó un ocho sobre diez en el examen"},
                   {"una nota de 7/10", "una nota de siete sobre diez"},
                   {"9/10 dentistas lo recomiendan", "nueve de cada diez dentistas lo recomiendan"},
                   {"1/2 personas", "una de cada dos personas"},
                   {"obtuvo 3/4 de los votos", "obtuvo tres cuartos de los votos"},
               });
    expectRead(
        sonavex::Numbers::frenchNumberSpeller(),
        {
            {"Il a obtenu 10/20", "Il a obtenu dix sur vingt"},
            {"J'ai eu 15/20 en maths", "J'ai eu quinze sur vingt en maths"},
            {"une note de 12/20", "une note de douze sur vingt"},
            {"9/10 dentistes recommandent", "neuf dentistes sur dix recommandent"},
            {"24h/24 et 7j/7", "vingt-quatre heures sur vingt-quatre et sept jours sur sept"},
            {"5j/7", "cinq jours sur sept"},
            {"obtenu 3/4 des voix", "obtenu trois quarts des voix"},
            {"24/7", "vingt-quatre sept"},
        });
}

TEST(ScoresAndRangesInContextTests, ASlashNeverGluesTwoNumbersIntoOne) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"250/3", "two hundred fifty slash three"},
                   {"200/30", "two hundred slash thirty"},
                   {"20/3", "twenty slash three"},
                   {"1000/24", "one thousand slash twenty four"},
                   // Ten and a digit are no number in English.
                   {"10/3", "ten three"},
                   // The second runs on into the words the first ends with.
                   {"the 7070/7074 Autocoder",
                    "the seven thousand seventy slash seven thousand seventy four Autocoder"},
                   {"80/132 col mode", "eighty slash one hundred thirty two col mode"},
                   {"1020/3000", "one thousand twenty slash three thousand"},
                   {"70/1200", "seventy slash one thousand two hundred"},
                   // Nothing runs on: side by side, as a name is said.
                   {"24/7", "twenty four seven"},
                   {"9/11", "nine eleven"},
                   {"7075/7074", "seven thousand seventy five seven thousand seventy four"},
                   {"88/132", "eighty eight one hundred thirty two"},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {{"250/3", " two hundred fifty slash three "},
                {"7070/7074", " seven thousand, seventy slash seven thousand, seventy-four "},
                {"80/132", " eighty slash one hundred thirty-two "},
                {"24/7", " twenty-four seven "}});
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {{"250/3", "doscientos cincuenta barra tres"},
                {"10/3", "diez tres"},
                {"o 2540/7227 mm",
                 "o dos mil quinientos cuarenta barra siete mil doscientos "
                 "veintisiete mm"},
                {"7070/7074", "siete mil setenta barra siete mil setenta y cuatro"},
                {"24/7", "veinticuatro siete"}});
    // French says its teens as ten and a digit: «dix sept» is seventeen.
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {{"250/3", "deux cent cinquante sur trois"},
                {"10/7", "dix sur sept"},
                {"équivaut à 100/7227 pouce",
                 "équivaut à cent sur sept mille deux cent "
                 "vingt-sept pouce"},
                {"1010/1001", "mille dix sur mille et un"},
                {"24/7", "vingt-quatre sept"}});
}

// The words of a number said right after another run on into it where the language says one
// number so: tens then a digit, hundreds then less than a hundred, a number below a thousand then
// a thousand's count, a hundred or a thousand said without "one", sixty or eighty then a teen.
TEST(ScoresAndRangesInContextTests, TwoNumbersAreHeardAsOneWhereTheWordsOfTheSecondRunOn) {
    using sonavex::Numbers::heardAsOneNumber;
    using sonavex::Numbers::NumberRunOn;
    constexpr NumberRunOn english{.hundredsCountedPastNine = true};
    constexpr NumberRunOn french{
        .tenTakesADigit = true, .bareHundredAndThousand = true, .sixtyAndEightyTakeTeens = true};
    constexpr NumberRunOn mandarin{.tenTakesADigit = true, .groupDigits = 4};
    struct Case {
        std::string_view first;
        std::string_view second;
        const NumberRunOn* runOn;
        bool heardAsOne;
    };
    const std::vector<Case> cases = {
        {"40", "3", &english, true},          // forty three
        {"100", "3", &english, true},         // one hundred three
        {"200", "30", &english, true},        // two hundred thirty
        {"250", "1250", &english, true},      // two hundred fifty-one thousand ...
        {"20", "1000", &english, true},       // twenty-one thousand
        {"200", "5000", &english, true},      // two hundred five thousand
        {"1990", "3", &english, true},        // nineteen ninety three
        {"10", "3", &english, false},         // ten three
        {"6", "4", &english, false},          // six four
        {"767", "300", &english, false},      // seven hundred sixty seven three hundred
        {"1000", "5000", &english, false},    // one thousand five thousand
        {"98", "102", &english, false},       // ninety eight one hundred two
        {"7070", "7074", &english, true},     // seven thousand seventy-seven thousand ...
        {"80", "132", &english, true},        // eighty-one hundred thirty-two
        {"1030", "200", &english, true},      // one thousand thirty-two hundred
        {"1000", "1001", &english, false},    // one thousand one thousand one
        {"7075", "7074", &english, false},    // seven thousand seventy-five seven thousand ...
        {"10", "7", &french, true},           // dix-sept
        {"60", "10", &french, true},          // soixante-dix
        {"80", "17", &french, true},          // quatre-vingt-dix-sept
        {"3", "100", &french, true},          // trois cent
        {"20", "1500", &french, true},        // vingt mille cinq cents
        {"3", "1", &french, false},           // trois un
        {"70", "10", &french, false},         // soixante-dix dix
        {"1010", "1001", &french, true},      // mille dix mille un
        {"10", "1903", &french, true},        // dix mille neuf cent trois
        {"2003", "110", &french, true},       // deux mille trois cent dix
        {"80", "132", &french, false},        // quatre-vingts cent trente-deux
        {"1000", "1001", &french, false},     // mille mille un
        {"20", "10000", &mandarin, true},     // 二十一万
        {"40", "3", &mandarin, true},         // 四十三
        {"5", "3", &mandarin, false},         // 五三
        {"20", "1000", &mandarin, false},     // 二十一千
        {"10010", "30000", &mandarin, true},  // 一万零一十三万
    };
    for (const Case& c : cases) {
        EXPECT_EQ(heardAsOneNumber(c.first, c.second, *c.runOn), c.heardAsOne)
            << c.first << " then " << c.second;
    }
}

// The same on the tables the readers use, two plain amounts each read alone: every setting of
// each language's table is held by a row that says it and a row that a change of it would turn,
// so that a change which leaves two number words side by side to be heard as one fails here.
TEST(ScoresAndRangesInContextTests, EachLanguagesOwnTableHearsTwoNumbersAsOneWhereItsWordsRunOn) {
    using namespace sonavex::Numbers;
    const NumberRunOn& english = EnglishNumberWords::runOn;
    const NumberRunOn& french = frenchNumberWords().runOn;
    const NumberRunOn& spanish = spanishNumberWords().runOn;
    const NumberRunOn& mandarin = MandarinNumberWords::runOn;
    const NumberRunOn& japanese = JapaneseNumberWords::runOn;
    struct Case {
        std::string_view language;
        const NumberRunOn* runOn;
        std::string_view first;
        std::string_view second;
        bool heardAsOne;
    };
    const std::vector<Case> cases = {
        {"English", &english, "40", "3", true},           // forty three
        {"English", &english, "200", "30", true},         // two hundred thirty
        {"English", &english, "250", "1250", true},       // two hundred fifty-one thousand ...
        {"English", &english, "20", "1000", true},        // twenty-one thousand
        {"English", &english, "80", "132", true},         // eighty-one hundred thirty-two
        {"English", &english, "7070", "7074", true},      // seven thousand seventy-seven thousand
        {"English", &english, "1000", "1001", true},      // one thousand ten oh one
        {"English", &english, "1001", "1", true},         // ten oh one one
        {"English", &english, "10", "3", false},          // ten three
        {"English", &english, "3", "100", false},         // three one hundred
        {"English", &english, "60", "17", false},         // sixty seventeen
        {"English", &english, "20", "10000", false},      // twenty ten thousand
        {"English", &english, "98", "102", false},        // ninety eight one hundred two
        {"English", &english, "7075", "7074", false},     // seven thousand seventy-five seven ...
        {"French", &french, "10", "7", true},             // dix-sept
        {"French", &french, "3", "100", true},            // trois cent
        {"French", &french, "3", "1500", true},           // trois mille cinq cents
        {"French", &french, "60", "17", true},            // soixante-dix-sept
        {"French", &french, "1010", "1001", true},        // mille dix mille un
        {"French", &french, "70", "10", false},           // soixante-dix dix
        {"French", &french, "80", "132", false},          // quatre-vingts cent trente-deux
        {"French", &french, "20", "10000", false},        // vingt dix mille
        {"French", &french, "1000", "1001", false},       // mille mille un
        {"French", &french, "3", "1", false},             // trois un
        {"Spanish", &spanish, "200", "30", true},         // doscientos treinta
        {"Spanish", &spanish, "3", "1500", true},         // tres mil quinientos
        {"Spanish", &spanish, "10", "7", false},          // diez siete
        {"Spanish", &spanish, "60", "17", false},         // sesenta diecisiete
        {"Spanish", &spanish, "80", "132", false},        // ochenta ciento treinta y dos
        {"Spanish", &spanish, "20", "10000", false},      // veinte diez mil
        {"Spanish", &spanish, "1000", "1001", false},     // mil mil uno
        {"Mandarin", &mandarin, "10", "3", true},         // 十三
        {"Mandarin", &mandarin, "20", "10000", true},     // 二十一万
        {"Mandarin", &mandarin, "10010", "30000", true},  // 一万零一十三万
        {"Mandarin", &mandarin, "5", "3", false},         // 五三
        {"Mandarin", &mandarin, "3", "100", false},       // 三一百
        {"Mandarin", &mandarin, "60", "17", false},       // 六十十七
        {"Mandarin", &mandarin, "80", "132", false},      // 八十一百三十二
        {"Mandarin", &mandarin, "20", "1000", false},     // 二十一千
        {"Mandarin", &mandarin, "1000", "1001", false},   // 一千一千零一
        {"Japanese", &japanese, "10", "3", true},         // じゅう さん
        {"Japanese", &japanese, "3", "100", true},        // さん ひゃく
        {"Japanese", &japanese, "20", "10000", true},     // にじゅう いちまん
        {"Japanese", &japanese, "5", "3", false},         // ご さん
        {"Japanese", &japanese, "60", "17", false},       // ろくじゅう じゅうなな
        {"Japanese", &japanese, "80", "132", false},  // はちじゅう ひゃくさんじゅうに
        {"Japanese", &japanese, "1000", "1001", false},  // せん せんいち
    };
    for (const Case& c : cases) {
        Amount first;
        first.quantity.whole = c.first;
        Amount second;
        second.quantity.whole = c.second;
        EXPECT_EQ(heardAsOneNumber(first, second, *c.runOn), c.heardAsOne)
            << c.language << ": " << c.first << " then " << c.second;
    }
}

TEST(ScoresAndRangesInContextTests, EnglishReadsNoPairAsOneNumber) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            // A score whose counts would be heard as one number, or whose counts are more than a
            // word each, is said with "to".
            {"Final score: Packers 40-3.", "Final score: Packers forty to three."},
            {"They thrashed Fulham 30-4 at home", "They thrashed Fulham thirty to four at home"},
            {"Celtic beat Hibs 20-1 on Sunday", "Celtic beat Hibs twenty to one on Sunday"},
            {"and won 50-7 yesterday.", "and won fifty to seven yesterday."},
            {"The Lakers won 120-100 last night.",
             "The Lakers won one hundred twenty to one hundred last night."},
            {"Italy led 40:3 at the break", "Italy led forty to three at the break"},
            // Two numbers no rule reads, said apart; a model's numbers after its maker's name or
            // its letters.
            {"Packers 40-3. Bears 20-1.", "Packers forty, three. Bears twenty, one."},
            {"The Boeing 767-300 landed",
             "The Boeing seven hundred sixty seven, three hundred landed"},
            {"The Boeing 737-800 landed",
             "The Boeing seven hundred thirty seven, eight hundred landed"},
            {"The A330-300 took off", "The A three hundred thirty, three hundred took off"},
            {"a 2.5-1.5 split", "a two point five, one point five split"},
            {"in 1990-1951", "in nineteen ninety, nineteen fifty one"},
            {"Page 100-3", "Page one hundred, three"},
            {"Rows 1,000-3", "Rows one thousand, three"},
            {"Call 555-1234", "Call five five five, one two three four"},
            // Two numbers only blanks part, said apart where their words would run on.
            {"Debian GNU/Linux 2.1 4 CD Set", "Debian GNU/Linux two point one, four CD Set"},
            {"IDs such as \"1000 1001 1\" would",
             "IDs such as \"one thousand, ten oh one, one\" would"},
            {"e.g., \"0.181 0\".", "e.g., \"zero point one eight one, zero\"."},
            {"won in 1.24 3-5 for", "won in one point two four, three to five for"},
            {"rows 40 3 and 2000 5", "rows forty, three and two thousand, five"},
            {"codes 007 5", "codes zero zero seven, five"},
            {"Windows 10 1903", "Windows ten nineteen oh three"},
            {"1 2 3 and 24 7", "one two three and twenty four seven"},
            {"1 000 000 people", "one million people"},
            {"call 555 123 4567", "call five five five, one two three, four five six seven"},
            // Traps: counts of one word each keep their mark, ten and a digit are two numbers, a
            // range, a plural noun before three digits, a run of hyphens, arithmetic.
            {"the 6-3 decision", "the six-three decision"},
            {"We won 10-3 and 6-4.", "We won ten-three and six-four."},
            {"Cook 20-30 minutes", "Cook twenty to thirty minutes"},
            {"Rooms 101-200 are shut", "Rooms one hundred one to two hundred are shut"},
            {"The F-16 and the MiG-29", "The F-sixteen and the MiG-twenty nine"},
            {"1-2-3", "one-two-three"},
            {"5-3=2", "five minus three equals two"},
            {"1 + 2 - 3 + 4", "one plus two - three + four"},
            {"2^16-1", "two^sixteen-one"},
            // A dash with blanks around it, which is said as a pause, between two numbers or the
            // ends of a range written so.
            {"Packers 40 - 3 at home", "Packers forty - three at home"},
            {"lines 1068 - 1159", "lines ten sixty eight - eleven fifty nine"},
        });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Final score: Packers 40-3.", "Final score: Packers  forty  to  three ."},
                   {"Packers 40-3 at home", "Packers  forty, three  at home"},
                   {"The A330-300 took off", "The A three hundred thirty, three hundred  took off"},
                   {"the 6-3 decision", "the  six - three  decision"},
               });
}

TEST(ScoresAndRangesInContextTests, SpanishAndFrenchReadNoPairAsOneNumber) {
    expectRead(
        sonavex::Numbers::spanishNumberSpeller(),
        {
            {"Al final ganó, y 30-3 de los jugadores se fueron",
             "Al final ganó, y treinta, tres de los jugadores se fueron"},
            {"El A330-300 despegó", "El A trescientos treinta, trescientos despegó"},
            {"El 20-3 de ayer", "El veinte, tres de ayer"},
            {"Vimos 2-150", "Vimos dos a ciento cincuenta"},
            {"Vimos 1500-3", "Vimos mil quinientos, tres"},
            // Traps: words of one word each that stay two numbers keep their mark.
            {"Y 3-1 de ellos", "Y tres-uno de ellos"},
            {"Vimos 60-10", "Vimos sesenta-diez"},
            // Two numbers only blanks part, said apart where their words would run on.
            {"como parámetro será '(\"Círculo\" 100 44 0).",
             "como parámetro será '(\"Círculo\" cien, cuarenta y cuatro cero)."},
            {"Unicode 0xa9 = 1010 1001 (el signo",
             "Unicode cero xa nueve = mil diez, mil uno (el signo"},
            {"p. ej., «0.181 0».", "p. ej., «cero coma uno ocho uno, cero»."},
            {"Vimos 20 3 y 3 1000", "Vimos veinte, tres y tres, mil"},
            // Traps: one number grouped by blanks, a telephone number, a list that does
            // not run on.
            {"Vimos 1 000 000", "Vimos un millón"},
            {"Llama al 612 34 56 78", "Llama al seis uno dos, tres cuatro, cinco seis, siete ocho"},
            {"El año 2023 500 personas", "El año dos mil veintitrés quinientas personas"},
        });
    expectRead(
        sonavex::Numbers::frenchNumberSpeller(),
        {
            {"La A330-300 décolle", "La A trois cent trente, trois cents décolle"},
            {"Le match 20-3", "Le match vingt, trois"},
            {"Il y avait 60-10 et 80-17", "Il y avait soixante, dix et quatre-vingts, dix-sept"},
            {"On a vu 10-7", "On a vu dix, sept"},
            // Traps: two numbers of one word each, a range.
            {"On a vu 3-1", "On a vu trois-un"},
            {"On a vu 3-100", "On a vu trois à cent"},
            // Two numbers only blanks part, said apart where their words would run on.
            {"antérieures à Windows 10 1903, LilyPond",
             "antérieures à Windows dix, mille neuf cent trois, LilyPond"},
            {"0xA9 = 1010 1001 (le symbole", "zéro xA neuf = mille dix, mille et un (le symbole"},
            {"par exemple, « 0.181 0 ».", "par exemple, « zéro virgule un huit un, zéro »."},
            {"On a vu 60 17 et 3 1000", "On a vu soixante, dix-sept et trois, mille"},
            // Traps: one number grouped by blanks, a telephone number, a date, a time, a list.
            {"On a vu 1 000 000", "On a vu un million"},
            {"Appelez le 01 23 45 67 89",
             "Appelez le zéro un, vingt-trois, quarante-cinq, "
             "soixante-sept, quatre-vingt-neuf"},
            {"On a vu 3 1", "On a vu trois un"},
            // Decimals after the comma grouped by threes go on after the blank.
            {"entre 0,000 00 et 1,000 00",
             "entre zéro virgule zéro zéro zéro zéro zéro et un "
             "virgule zéro zéro zéro zéro zéro"},
            {"(1,0 1,0 1,0)", "(un virgule zéro, un virgule zéro, un virgule zéro)"},
        });
}

TEST(ScoresAndRangesInContextTests, MandarinAndJapaneseReadNoPairAsOneNumber) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"还有40-3", "还有四十，三"},
                   {"还有100-3", "还有一百，三"},
                   {"A330-300起飞", "A三百三十，三百起飞"},
                   {"2.5-1.5", "二点五，一点五"},
                   // Traps: two numbers of one syllable each, a score, a range.
                   {"5-3人", "五-三人"},
                   {"他们40-3赢了", "他们四十比三赢了"},
                   {"3-5天", "三到五天"},
               });
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"40-3だった", " よんじゅうのさんだった"},
                   {"5-3だった", " ごのさんだった"},
                   {"ボーイング767-300", "ボーイング ななひゃくろくじゅうななのさんびゃく"},
                   // Traps: a score, a range.
                   {"40-3で勝った", " よんじゅうたいさんで勝った"},
                   {"3-5日", " さんからいつか"},
                   // Two numbers only blanks part, said apart where their words would run on.
                   {"値は10 3だった", "値は じゅう、  さんだった"},
                   {"値は2.1 4だった", "値は にてんいち、  よんだった"},
                   // Traps: a list that does not run on.
                   {"値は1 2だった", "値は いち  にだった"},
               });
}

// A minus right after a range mark or an en dash is the second end's own sign.
TEST(ScoresAndRangesInContextTests, AMinusAfterARangeMarkIsTheSecondEndsSign) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"气温-5～-1℃", "气温零下五到零下一摄氏度"},
                   {"-10~-5度", "负十到负五度"},
                   {"3~-2℃", "三到零下二摄氏度"},
                   {"-20—-10℃", "零下二十到零下十摄氏度"},
                   // Traps: a range of counts, a minus before the first alone.
                   {"5~10℃", "五到十摄氏度"},
                   {"-5~10℃", "零下五到十摄氏度"},
               });
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {{"気温-5〜-1℃", "気温 マイナスごからマイナスいちど"}});
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {{"-5–-1 °C overnight", "minus five to minus one degree Celsius overnight"}});
}

// A shop named by its numbers where the words make it a place one buys at.
TEST(ScoresAndRangesInContextTests, APairIsAShopWhereTheWordsBuyThere) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"去7-11买水", "去七十一买水"},
                   {"在7-11买的面包", "在七十一买的面包"},
                   {"到7-11购物", "到七十一购物"},
                   {"逛7-11买东西", "逛七十一买东西"},
                   // Traps: a range of hours, a range after a place word with no buying.
                   {"7-11点营业", "七到十一点营业"},
                   {"在7-11点之间", "在七到十一点之间"},
                   {"温度在7-11度", "温度在七到十一度"},
               });
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"7-11で買った", " セブンイレブンで買った"},
                   {"7-11で購入した", " セブンイレブンで購入した"},
                   // Traps: a range of hours, a score.
                   {"営業時間は7-11時", "営業時間は ななからじゅういちじ"},
                   {"7-11で勝った", " ななたいじゅういちで勝った"},
               });
}

// Each pair of a clause that holds many is decided by the words tied to it alone: a word of a
// result beside one pair makes no score of the pairs after it.
TEST(ScoresAndRangesInContextTests, EachPairOfALongClauseIsDecidedByItsOwnWords) {
    using namespace sonavex::Numbers;
    const std::string text =
        "They won 3-1 and 20-30 and 2-2 to Leeds, then 5-10 people lost 1-2. 7-5, 6-4 and 10-20 "
        "minutes\nWe lost 20-30 pounds and 3-4 to Spain";
    const NumberWriting writing = englishNumberSpeller().writing();
    std::vector<std::string> scores;
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        const auto form = formAt(text, offset, writing);
        if (form && std::holds_alternative<Score>(form->value)) {
            scores.push_back(text.substr(form->start, form->end - form->start));
        }
    }
    // 3-1 after "won", 1-2 after "lost" and the sets 7-5 and 6-4; 20-30, 2-2 and 3-4 stand
    // beside no word of a result, and 5-10 people, 10-20 minutes and 20-30 pounds are counts.
    EXPECT_EQ(scores, (std::vector<std::string>{"3-1", "1-2", "7-5", "6-4"}));
}

}  // namespace scores_and_ranges_in_context_tests
