// Signs of arithmetic and of comparison between numbers, in every language: "+", "−", "×", "*",
// "÷", 割る, "=", "±", ">", "<", "≥", "≤", "≠" and the root sign read as the language says them,
// between numbers or a number and a letter that stands for one, and "≥" or "≤" alone before a
// number as a bound; "x" between two numbers and products with no equals sign read as the sides of
// what is measured. The traps stay as they read without the rule: a hyphen between words, a range
// of counts, a score, a telephone number, a date, a year, a sign that opens a number alone, a
// hyphen outside an equation, a footnote's asterisk, markup, a quote's mark, an arrow, "C++" and
// "A+"; a heart ("<3") compares nothing either and is left unsaid.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace arithmetic_signs_tests {

using number_reading_expectations::expectRead;

TEST(ArithmeticSignsTests, EnglishSaysEachSignBetweenNumbers) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            {"2 + 2 = 4", "two plus two equals four"},
            {"10 − 3 = 7", "ten minus three equals seven"},
            {"5×6=30", "five times six equals thirty"},
            {"1+1=2", "one plus one equals two"},
            {"√16", "the square root of sixteen"},
            {"√16 = 4", "the square root of sixteen equals four"},
            {"10 ÷ 2 = 5", "ten divided by two equals five"},
            {"2 x 3 = 6", "two times three equals six"},
            {"1 + 1", "one plus one"},
            {"10 − 3", "ten minus three"},
            {"3 + √16 = 7", "three plus the square root of sixteen equals seven"},
            {"2 × −3 = −6", "two times minus three equals minus six"},
            {"$5 + $3 = $8", "five dollars plus three dollars equals eight dollars"},
            {"50% + 10% = 60%", "fifty percent plus ten percent equals sixty percent"},
            {"2 h + 30 min", "two h plus thirty minutes"},
            // Each number a count, never a year.
            {"1990 + 10 = 2000", "one thousand nine hundred ninety plus ten equals two thousand"},
            // Plus or minus between two numbers, and alone before one.
            {"5 ± 0.2 mm", "five plus or minus zero point two millimeters"},
            // Blanks beyond ASCII around the sign.
            {"2\u00A0+\u00A02 = 4", "two plus two equals four"},
            {"2\u202F×\u202F3 = 6", "two times three equals six"},
            {"The tolerance is ±5 microns.", "The tolerance is plus or minus five microns."},
        });
}

TEST(ArithmeticSignsTests, EnglishReadsAnEquationWithALetterAndAHyphen) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            {"x + 2 = 5", "x plus two equals five"},
            {"2x = 10", "two x equals ten"},
            {"y = 2x + 1", "y equals two x plus one"},
            {"f(x) = 2x + 1", "f(x) equals two x plus one"},
            {"x − 1 = 0", "x minus one equals zero"},
            {"5-3=2", "five minus three equals two"},
            {"1 - 1 = 0", "one minus one equals zero"},
            {"3 * 4 = 12", "three times four equals twelve"},
            {"(2 + 3) × 4 = 20", "(two plus three) times four equals twenty"},
            // Traps: a hyphen outside an equation, a letter outside one, a sign that opens a
            // number after a blank, a word before "=".
            {"5-3", "five-three"},
            {"2x + 3", "two x + three"},
            {"a +5 bonus", "a plus five bonus"},
            {"-5 -3", "minus five minus three"},
            {"Total = 45", "Total = forty five"},
            // No expression without a number, nor after a letter that is part of a code or an
            // address, nor with a number led by a zero or written with an exponent.
            {"A = B", "A = B"},
            {"viewtopic.php?t=240636",
             "viewtopic.php?t=two hundred forty thousand six hundred thirty six"},
            {"$n = 01234", "$n = zero one two three four"},
            {"$n = 12.34e-56", "$n = twelve point three four e-fifty six"},
            {"2y = 10", "two y equals ten"},
            {"y = mx + b", "y = mx + b"},
            // A term after a sign goes on with the terms before it: where their
            // expression ended before it, it opens none, and a root is read alone.
            {"5-3 + 2", "five-three + two"},
            {"1 + 2 - 3 + 4", "one plus two - three + four"},
            {"1 + a + 1", "one + a + one"},
            {"2 - √4.", "two - the square root of four."},
            {"2 + 2 = 4, 3 + 3 = 6", "two plus two equals four, three plus three equals six"},
        });
}

TEST(ArithmeticSignsTests, EnglishReadsTimesBetweenDimensionsAsBy) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            {"5 x 10 cm", "five by ten centimeters"},
            {"5 × 10 cm", "five by ten centimeters"},
            {"5 cm × 10 cm", "five centimeters by ten centimeters"},
            {"a 4x4 truck", "a four by four truck"},
            {"360° × 180°", "three hundred sixty degrees by one hundred eighty degrees"},
            {"1920x1080 screen", "one thousand nine hundred twenty by one thousand eighty screen"},
            {"2 × 3 × 4 m", "two by three by four meters"},
            // A product of plain numbers with the times sign, and a number in scientific
            // notation, are read "times".
            {"10×1024", "ten times one thousand twenty four"},
            {"1.79 x 10^12 furlongs", "one point seven nine times ten^twelve furlongs"},
            // Traps: "x" glued to a zero, before a word, with blanks on one side.
            {"0x1F and 0x10", "zero x one F and zero x ten"},
            {"the 680x0 processors", "the six hundred eighty x zero processors"},
            {"3x faster", "three x faster"},
            {"3 xylophones", "three xylophones"},
            {"5 x10", "five x ten"},
        });
}

TEST(ArithmeticSignsTests, EnglishLeavesWhatIsNoArithmeticAsItReads) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"a well-known fact", "a well-known fact"},
                   {"Cook for 20-30 minutes", "Cook for twenty to thirty minutes"},
                   {"The score was 2-1", "The score was two-one"},
                   {"Call 555-1234 now", "Call five five five, one two three four now"},
                   {"Call +33 1 23 45 67 89",
                    "Call plus three three, one, two three, four five, six seven, eight nine"},
                   {"The 2024-05-06 meeting", "The May sixth, twenty twenty four meeting"},
                   {"in 1990 we moved", "in nineteen ninety we moved"},
                   {"C++ is hard; A+ grade", "C++ is hard; A+ grade"},
                   {"It was −5 °C at dawn and +5 by noon",
                    "It was minus five degrees Celsius at dawn and plus five by noon"},
                   {"5+ years and 18+ only", "five+ years and eighteen+ only"},
                   {"x² + y² = z²", "x squared + y squared = z squared"},
                   // A term that another form takes with what follows it ends the expression
                   // before it: a date, a clock time, numbers parted by points, a list.
                   {"x = 2024-05-06", "x = May sixth, twenty twenty four"},
                   {"1 + 9:30", "one + nine thirty"},
                   {"1 + 1.2.3", "one + one point two point three"},
                   {"1 + 2 3", "one + two three"},
               });
}

TEST(ArithmeticSignsTests, LuxTtsSaysEachSignInItsWording) {
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"2 + 2 = 4", " two  plus  two  equals  four "},
                   {"10 − 3 = 7", " ten  minus  three  equals  seven "},
                   {"√16", " the square root of  sixteen "},
                   {"x + 2 = 5", "x  plus  two  equals  five "},
                   {"1990 + 10 = 2000",
                    " one thousand, nine hundred ninety  plus  ten  equals  two thousand "},
                   {"5 x 10 cm", " five  by  ten  centimeters"},
                   {"Cook for 20-30 minutes", "Cook for  twenty  to  thirty  minutes"},
               });
}

TEST(ArithmeticSignsTests, SpanishSaysEachSignBetweenNumbers) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"10 − 3 = 7", "diez menos tres es igual a siete"},
                   {"2 + 2 = 4", "dos más dos es igual a cuatro"},
                   {"5×6=30", "cinco por seis es igual a treinta"},
                   {"√16", "la raíz cuadrada de dieciséis"},
                   {"10 ÷ 2 = 5", "diez dividido entre dos es igual a cinco"},
                   {"5 ± 0,2", "cinco más o menos cero coma dos"},
                   {"x + 2 = 5", "x más dos es igual a cinco"},
                   {"21 + 1 = 22", "veintiuno más uno es igual a veintidós"},
                   {"2,5 + 1,5 = 4", "dos coma cinco más uno coma cinco es igual a cuatro"},
                   {"una pieza de 5 × 10 cm", "una pieza de cinco por diez centímetros"},
                   // Traps.
                   {"20-30 minutos", "veinte a treinta minutos"},
                   {"España perdió 1-2 ante Marruecos", "España perdió uno a dos ante Marruecos"},
                   {"Hace -5 grados y +3 mañana", "Hace menos cinco grados y más tres mañana"},
                   {"un bien-estar", "un bien-estar"},
               });
}

TEST(ArithmeticSignsTests, FrenchSaysEachSignBetweenNumbers) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"2 + 2 = 4", "deux plus deux égale quatre"},
                   {"10 − 3 = 7", "dix moins trois égale sept"},
                   {"5×6=30", "cinq fois six égale trente"},
                   {"√16", "racine carrée de seize"},
                   {"10 ÷ 2 = 5", "dix divisé par deux égale cinq"},
                   {"5 ± 0,2", "cinq plus ou moins zéro virgule deux"},
                   {"x − 1 = 0", "x moins un égale zéro"},
                   {"une planche de 5 × 10 cm", "une planche de cinq par dix centimètres"},
                   // Traps.
                   {"de 10-15 personnes", "de dix à quinze personnes"},
                   {"Il a battu l'Espagne 3-1", "Il a battu l'Espagne trois à un"},
                   {"un arc-en-ciel", "un arc-en-ciel"},
               });
}

TEST(ArithmeticSignsTests, MandarinSaysEachSignBetweenNumbers) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"5×6=30", "五乘六等于三十"},
                   {"2+2=4", "二加二等于四"},
                   {"10−3=7", "十减三等于七"},
                   {"10÷2=5", "十除以二等于五"},
                   {"√16", "根号十六"},
                   {"5±0.2", "五正负零点二"},
                   {"x+2=5", "x加二等于五"},
                   {"2×3=6", "二乘三等于六"},
                   // Traps.
                   {"3-5天", "三到五天"},
                   {"北京国安2-3不敌上海申花", "北京国安二比三不敌上海申花"},
                   {"气温-5度", "气温负五度"},
                   {"2024-05-06", "二零二四年五月六日"},
               });
}

TEST(ArithmeticSignsTests, JapaneseSaysEachSignBetweenNumbers) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"1+1=2です", " いちたすいちはにです"},
                   {"√16", " ルートじゅうろく"},
                   {"5×6=30", " ごかけるろくはさんじゅう"},
                   {"10−3=7", " じゅうひくさんはなな"},
                   {"10÷2=5", " じゅうわるにはご"},
                   {"１＋１＝２", " いちたすいちはに"},
                   {"5×10cm", " ごかけるじゅうセンチメートル"},
                   {"1+1=2個", " いちたすいちはにこ"},
                   // Traps.
                   {"10〜20分", " じゅうからにじゅっぷん"},
                   {"マイナス-5度", "マイナス マイナスごど"},
               });
}

TEST(ArithmeticSignsTests, EnglishSaysSignsOfComparisonAndTheAsteriskBetweenTerms) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            {"If x > 5 then y ≤ 3", "If x greater than five then y less than or equal to three"},
            {"Multiply 6*7", "Multiply six times seven"},
            {"3 * 4", "three times four"},
            {"2 < 3", "two less than three"},
            {"10 > 9.5", "ten greater than nine point five"},
            {"x ≥ 18", "x greater than or equal to eighteen"},
            {"n ⩾ 2", "n greater than or equal to two"},
            {"x ≠ 0", "x not equal to zero"},
            {"(a + b) > 10", "(a + b) greater than ten"},
            {"$5 < $10", "five dollars less than ten dollars"},
            {"3 kg > 2 kg", "three kilograms greater than two kilograms"},
            {"Check that x<5.", "Check that x less than five."},
            {"2 * 3 = 6", "two times three equals six"},
            {"x - 1 > 0", "x minus one greater than zero"},
            {"2*x ≤ 8", "two times x less than or equal to eight"},
            {"0 < x < 10", "zero less than x less than ten"},
            {"for all N > 0, if", "for all N greater than zero, if"},
            // The asterisk writes a product, never the sides of what is measured.
            {"2 * 10 mm", "two times ten millimeters"},
            // A bound alone: "≥" or "≤" with no term before it.
            {"Ages ≥ 18 only", "Ages at least eighteen only"},
            {"Loads ≤ 3 kg.", "Loads at most three kilograms."},
            {"(≥5 years)", "(at least five years)"},
            {"≥ 90% pass", "at least ninety percent pass"},
            // A root with the sign that opens it.
            {"-√3 is negative", "minus the square root of three is negative"},
            {"x = −√2", "x equals minus the square root of two"},
        });
}

TEST(ArithmeticSignsTests, EnglishLeavesAngleBracketsAndAsterisksThatCompareNothing) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   // A heart, markup, a quote's mark, an arrow: no term on one side.
                   {"I <3 you", "I  you"},
                   {"Love you <3", "Love you "},
                   {"<b>5</b> apples", "<b>five</b> apples"},
                   {"<td>5 + 3 = 8</td>", "<td>five plus three equals eight</td>"},
                   {"> 5 people said so", "> five people said so"},
                   {"> 5 + 3 = 8", "> five plus three equals eight"},
                   {"step 1 -> 2", "step one -> two"},
                   {"a -> 2 + 2 = 4", "a -> two plus two equals four"},
                   {"x > y", "x > y"},
                   {"a <b> c", "a <b> c"},
                   {"5 >3", "five >three"},
                   // A footnote, emphasis, a rating: no number on one side.
                   {"5* and 6**", "five* and six**"},
                   {"*5 stars*", "*five stars*"},
                   {"Rated 4.5* by 200 users", "Rated four point five* by two hundred users"},
                   {"**2** of them", "**two** of them"},
                   {"5 *3", "five *three"},
                   // A bound's sign after a number another form took is left.
                   {"2024-05-06 ≥ 5", "May sixth, twenty twenty four ≥ five"},
               });
}

TEST(ArithmeticSignsTests, LuxTtsSaysComparisonsAndBoundsInItsWording) {
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"If x > 5", "If x  greater than  five "},
                   {"Ages ≥ 18 only", "Ages  at least  eighteen  only"},
                   {"Multiply 6*7", "Multiply  six  times  seven "},
                   {"-√3", " minus  the square root of  three "},
                   {"I <3 you", "I  you"},
               });
}

TEST(ArithmeticSignsTests, SpanishSaysSignsOfComparisonAndTheAsterisk) {
    expectRead(
        sonavex::Numbers::spanishNumberSpeller(),
        {
            {"Si x > 5", "Si x mayor que cinco"},
            {"Si x > 5 entonces y ≤ 3", "Si x mayor que cinco entonces y menor o igual que tres"},
            {"Calcula 6*7", "Calcula seis por siete"},
            {"2 < 3", "dos menor que tres"},
            {"x ≥ 21", "x mayor o igual que veintiuno"},
            {"x ≠ 1", "x distinto de uno"},
            {"3,5 > 2", "tres coma cinco mayor que dos"},
            {"Edad ≥ 18 años", "Edad al menos dieciocho años"},
            {"Peso ≤ 3 kg", "Peso como máximo tres kilogramos"},
            {"-√3", "menos la raíz cuadrada de tres"},
            // Traps.
            {"Te quiero <3", "Te quiero "},
            {"sea >128 o < 128:", "sea >ciento veintiocho o < ciento veintiocho:"},
            {"entre 5 y > 3", "entre cinco y > tres"},
            {"Nota: 5*", "Nota: cinco*"},
        });
}

TEST(ArithmeticSignsTests, FrenchSaysSignsOfComparisonAndTheAsterisk) {
    expectRead(
        sonavex::Numbers::frenchNumberSpeller(),
        {
            {"Si x > 5", "Si x supérieur à cinq"},
            {"Si x > 5 alors y ≤ 3", "Si x supérieur à cinq alors y inférieur ou égal à trois"},
            {"Calcule 6*7", "Calcule six fois sept"},
            {"2 < 3", "deux inférieur à trois"},
            {"x ≥ 10", "x supérieur ou égal à dix"},
            {"x ≠ 2", "x différent de deux"},
            {"Âge ≥ 18 ans", "Âge au moins dix-huit ans"},
            {"Poids ≤ 3 kg", "Poids au plus trois kilogrammes"},
            {"-√3", "moins racine carrée de trois"},
            {"(soit 2 * 10,16 mm)", "(soit deux fois dix virgule seize millimètres)"},
            // Traps.
            {"Je t'aime <3", "Je t'aime "},
            {"> 5 personnes", "> cinq personnes"},
        });
}

TEST(ArithmeticSignsTests, MandarinSaysSignsOfComparisonAfterALetterOrANumber) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"若x>5则y≤2", "若x大于五则y小于等于二"},
                   {"如果x<3", "如果x小于三"},
                   {"当n≥1时", "当n大于等于一时"},
                   {"x≠0", "x不等于零"},
                   {"3>2", "三大于二"},
                   {"气温25℃>20℃", "气温二十五摄氏度大于二十摄氏度"},
                   {"年龄≥18岁", "年龄大于等于十八岁"},
                   {"6*7=42", "六乘七等于四十二"},
                   {"-√3", "负根号三"},
                   {"增长-百分之5", "增长负百分之五"},
                   {"跌了-百分之2.5，", "跌了负百分之二点五，"},
                   // After an ideograph or East Asian punctuation a letter alone opens an
                   // equation as at the text's start.
                   {"好。y = 2x + 1", "好。y 等于二x加一"},
                   {"已知，x=3", "已知，x等于三"},
                   // Traps: a letter inside a word, markup, a heart.
                   {"ax>5", "ax>五"},
                   {"我<3你", "我你"},
                   {"百分之5", "百分之五"},
               });
}

TEST(ArithmeticSignsTests, JapaneseSaysAComparisonAfterTheTermItComparesWith) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"気温が25℃>20℃", "気温が にじゅうごどはにじゅうどよりおおきい"},
                   {"x≧3のとき", "x はさんいじょうのとき"},
                   {"x≦5", "x はごいか"},
                   {"2<3", " にはさんよりちいさい"},
                   {"x≠0", "x ノットイコールゼロ"},
                   {"x＞5", "x はごよりおおきい"},
                   {"≧18歳", " じゅうはっさいいじょう"},
                   {"6*7=42", " ろくかけるななはよんじゅうに"},
                   {"20割る4は5", " にじゅうわるよんは ご"},
                   {"100割る5", " ひゃくわるご"},
                   {"-√3", " マイナスルートさん"},
                   // A chain of comparisons, which no one term is the topic of.
                   {"0<x<1", " ゼロしょうなりxしょうなりいち"},
                   {"1≦n≦9", " いちしょうなりイコールnしょうなりイコールきゅう"},
                   // After kana or an ideograph a letter alone opens an equation.
                   {"ならばx=3", "ならばx はさん"},
                   {"好。y = 2x + 1", "好。y  はにxたすいち"},
                   // Traps: the counter 割 is a rate's tenths, a heart is no comparison.
                   {"3割引", " さんわりびき"},
                   {"打率3割", "打率 さんわり"},
                   {"ありがとう<3", "ありがとう"},
               });
}

// A reading a speller gives ends at or after its form's end, whatever letter ends the last term.
TEST(ArithmeticSignsTests, EverySpellersReadingOfAnExpressionEndsAtOrAfterItsForm) {
    using namespace sonavex::Numbers;
    const std::vector<const NumberSpeller*> spellers = {
        &englishNumberSpeller(), &luxTtsNumberSpeller(),   &spanishNumberSpeller(),
        &frenchNumberSpeller(),  &mandarinNumberSpeller(), &japaneseNumberSpeller()};
    for (const std::string_view text : {"x = 7b", "x = 7b + 2c", "x > 7b"}) {
        for (const NumberSpeller* speller : spellers) {
            const auto form = formAt(text, 2, speller->writing());
            ASSERT_TRUE(form) << text;
            ASSERT_TRUE(std::holds_alternative<Expression>(form->value)) << text;
            EXPECT_EQ(form->end, text.size()) << text;
            EXPECT_GE(speller->spell(*form, text).end, form->end) << text;
        }
    }
}

// A sentence reads the same alone and after other text, and its reading read again is itself.
TEST(ArithmeticSignsTests, AnExpressionReadsAloneAsInALongerTextAndOnce) {
    using namespace sonavex::Numbers;
    const std::vector<std::pair<const NumberSpeller*, std::vector<std::string_view>>> sentences = {
        {&mandarinNumberSpeller(), {"y = 2x + 1", "若x>5则y≤2", "x≠0", "年龄≥18岁"}},
        {&japaneseNumberSpeller(), {"y = 2x + 1", "x≧3のとき", "20割る4は5"}},
        {&englishNumberSpeller(), {"If x > 5 then y ≤ 3.", "Ages ≥ 18 only.", "Multiply 6*7."}},
        {&spanishNumberSpeller(), {"Si x > 5 entonces y ≤ 3.", "Calcula 6*7."}},
        {&frenchNumberSpeller(), {"Si x > 5 alors y ≤ 3.", "Calcule 6*7."}},
    };
    for (const auto& [speller, texts] : sentences) {
        for (const std::string_view text : texts) {
            const std::string alone = readNumbers(text, *speller);
            for (const std::string_view before : {"好。", "是，", "Done. ", "(", "说"}) {
                EXPECT_EQ(readNumbers(std::string(before) + std::string(text), *speller),
                          std::string(before) + alone)
                    << before << text;
            }
            EXPECT_EQ(readNumbers(alone, *speller), alone) << text;
        }
    }
}

// Where an expression starts and ends, what each term holds, and which forms are none.
TEST(ArithmeticSignsTests, TheScannerFindsAnExpressionByTheSignsAroundItsTerms) {
    using namespace sonavex::Numbers;
    const NumberWriting writing = englishNumberSpeller().writing();
    const auto expressionAt = [&](std::string_view text,
                                  std::size_t offset) -> std::optional<Expression> {
        const auto form = formAt(text, offset, writing);
        if (!form || !std::holds_alternative<Expression>(form->value)) {
            return std::nullopt;
        }
        return std::get<Expression>(form->value);
    };
    const auto equation = expressionAt("see 2 + 2 = 4.", 4);
    ASSERT_TRUE(equation);
    ASSERT_EQ(equation->operands.size(), 3u);
    EXPECT_FALSE(equation->operands[0].operation);
    EXPECT_EQ(equation->operands[1].operation, Operation::plus);
    EXPECT_EQ(equation->operands[2].operation, Operation::equals);
    EXPECT_EQ(formAt("see 2 + 2 = 4.", 4, writing)->end, 13u);

    const auto withLetter = expressionAt("x + 2 = 5", 2);
    ASSERT_TRUE(withLetter);
    EXPECT_EQ(withLetter->operands.front().operation, Operation::plus);
    const auto glued = expressionAt("2x = 10", 0);
    ASSERT_TRUE(glued);
    EXPECT_EQ(glued->operands.front().letter, "x");
    EXPECT_TRUE(glued->operands.front().number->suffix.empty());

    const auto root = expressionAt("√16", 0);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->operands.front().squareRoot);
    EXPECT_EQ(root->operands.front().number->quantity.whole, "16");

    const auto dimensions = expressionAt("5 x 10 cm", 0);
    ASSERT_TRUE(dimensions);
    EXPECT_EQ(dimensions->operands[1].operation, Operation::by);
    EXPECT_EQ(dimensions->operands[1].number->unitSymbol->measure, Measure::centimetre);
    EXPECT_EQ(expressionAt("5×6=30", 0)->operands[1].operation, Operation::times);

    // A hyphen outside an equation ends the expression before it; a letter opens none outside
    // one, nor does a sign after a word or a blank that opens the number after it.
    ASSERT_TRUE(expressionAt("1 + 2-1", 0));
    EXPECT_EQ(expressionAt("1 + 2-1", 0)->operands.size(), 2u);
    EXPECT_FALSE(expressionAt("5-3", 0));
    EXPECT_FALSE(expressionAt("x + 2", 2));
    EXPECT_FALSE(expressionAt("max = 2", 4));
    EXPECT_FALSE(expressionAt("5 +3", 0));
    EXPECT_FALSE(expressionAt("+33 1 23 45 67 89", 0));
    EXPECT_FALSE(expressionAt("5-3 + 2", 2));
    EXPECT_FALSE(expressionAt("1 + a + 1 = 2", 6));

    // A comparison makes an inequality, which a letter alone may open; a bound stands alone.
    const auto inequality = expressionAt("x > 5", 2);
    ASSERT_TRUE(inequality);
    EXPECT_EQ(inequality->operands.front().operation, Operation::greaterThan);
    EXPECT_FALSE(inequality->bound);
    const auto bound = expressionAt("Ages ≥ 18", 5);
    ASSERT_TRUE(bound);
    EXPECT_TRUE(bound->bound);
    ASSERT_EQ(bound->operands.size(), 1u);
    EXPECT_EQ(bound->operands.front().operation, Operation::greaterThanOrEqual);
    EXPECT_FALSE(expressionAt("Ages > 18", 5));
    const auto signedRoot = expressionAt("-√3", 0);
    ASSERT_TRUE(signedRoot);
    EXPECT_EQ(signedRoot->operands.front().signBeforeRoot, Sign::minus);
    EXPECT_TRUE(signedRoot->operands.front().squareRoot);
    EXPECT_EQ(expressionAt("20割る4", 0)->operands[1].operation, Operation::dividedBy);
    EXPECT_FALSE(expressionAt("I <3", 2));
    EXPECT_FALSE(expressionAt("a <b>5", 2));
}

}  // namespace arithmetic_signs_tests
