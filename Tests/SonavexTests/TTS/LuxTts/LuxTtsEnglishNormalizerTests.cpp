// The LuxTTS English normalizer: punctuation, abbreviations, each number step in its order and
// its exact spacing, each step's pattern at its edges, digit runs too long for 64 bits and long
// enough that a backtracking search over them would never end, and digits of other scripts.

#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::tests {
namespace {

namespace lux = LuxTtsEnglishNormalizer;

struct LuxNormalizerCase {
    std::string input;
    std::string expected;
};

void expectLuxRewrites(const std::function<std::string(const std::string&)>& rewrite,
                       const std::vector<LuxNormalizerCase>& cases) {
    for (const LuxNormalizerCase& c : cases) {
        EXPECT_EQ(rewrite(c.input), c.expected) << "\"" << c.input << "\"";
    }
}

const std::string twentyNines(20, '9');
const std::string twentyNineWords = [] {
    std::string words = "nine";
    for (int i = 1; i < 20; ++i) {
        words += " nine";
    }
    return words;
}();

TEST(LuxTtsEnglishNormalizerTest, MapsPunctuationAndExpandsAbbreviations) {
    expectLuxRewrites(lux::normalize,
                      {
                          {"“Hi”，world。", "\"Hi\",world."},
                          {"it’s ‘so’", "it's 'so'"},
                          {"wait...", "wait…"},
                          {"a···b・・・c⋯", "a…b…c…"},
                          {"Dr. Smith and Mrs. Jones", "doctor. Smith and misess. Jones"},
                          {"DR Who, St Ives, btw", "doctor Who, saint Ives, by the way"},
                          {"drive the co-op", "drive the company-op"},
                          {"Hello,  world!\tNo numbers here.", "Hello,  world!\tNo numbers here."},
                      });
}

TEST(LuxTtsEnglishNormalizerTest, ExpandsAbbreviationsOnlyAsWholeWordsWithOrWithoutOtherScripts) {
    // Letters and "_" join a word; the same text beside a non-ASCII word reads alike.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"mr_x _mr mrsx amr mr", "mr_x _mr mrsx amr mister"},
        {"MR-Etc.(Ft)", "mister-et cetera.(fort)"},
        {"co", "company"},
        {"Mrs.Mr.", "misess.mister."},
        {"st st st", "saint saint saint"},
        {"ltd's", "limited's"},
        // After a number "ft" is its unit, which the number words name.
        {"6 ft, 6ft or 1 ft at Ft. Worth", " six  feet,  six  feet or  one  foot at fort. Worth"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(lux::normalize(text), expected) << text;
        EXPECT_EQ(lux::normalize("M\u00fcller " + text), "M\u00fcller " + expected) << text;
    }
}

TEST(LuxTtsEnglishNormalizerTest, RunsTheNumberStepsInOrderWithTheirPadding) {
    expectLuxRewrites(
        lux::normalize,
        {
            {"1,2,3", " one , two , three "},
            {"\xC2\xA3"
             "1,000",
             " one thousand  pounds"},
            {"$5.50", "  five  dollars,  fifty  cents "},
            {"$1,500", "  one thousand, five hundred  dollars "},
            {"$1,234.56", "  one thousand, two hundred thirty-four  dollars,  fifty-six  cents "},
            {"$1.2.3", "  one  point  two  dollars . three "},
            {"1/2 and 3/4", " one half  and  three quarters "},
            {"3.14", " three  point  one four "},
            {"3.5%", " three  point  five  percent"},
            {"the 21st", "the  twenty-first "},
            {"1ST", " one ST"},
            {"in 1905", "in  nineteen oh five "},
            {"$" + twentyNines, "  " + twentyNineWords + "  dollars "},
            {"\xFF 5 😀 e\u0301", "\xFF  five  😀 e\u0301"},
        });
}

TEST(LuxTtsEnglishNormalizerTest, WritesMoneyForTheNumberStep) {
    expectLuxRewrites(lux::expandDollars, {
                                              {"5.50", " 5 dollars, 50 cents "},
                                              {"1.01", " 1 dollar, 1 cent "},
                                              {"1.5", " 1 dollar, 5 cents "},
                                              {"0.00", " zero dollars "},
                                              {".5", " 5 cents "},
                                              {"7", " 7 dollars "},
                                              {"1.2.3", " 1.2.3 dollars "},
                                              {twentyNines, " " + twentyNines + " dollars "},
                                          });
}

TEST(LuxTtsEnglishNormalizerTest, ReadsFractionsWithoutPlurals) {
    struct FractionCase {
        std::string numerator;
        std::string denominator;
        std::string expected;
    };
    for (const FractionCase& c : std::vector<FractionCase>{
             {"1", "2", " one half "},
             {"1", "4", " one quarter "},
             {"3", "4", " three quarters "},
             {"5", "2", " five halves "},
             {"2", "3", " two third "},
             {"1", "8", " one eighth "},
             {"5", "0", " five zeroth "},
             {twentyNines, "3", " " + twentyNineWords + " third "},
             {"1", twentyNines, " one " + twentyNineWords.substr(0, 95) + "ninth "},
         }) {
        EXPECT_EQ(lux::expandFraction(c.numerator, c.denominator), c.expected)
            << c.numerator << "/" << c.denominator;
    }
}

TEST(LuxTtsEnglishNormalizerTest, ReadsYearsOnlyFrom1001To2999) {
    expectLuxRewrites(lux::expandNumber, {
                                             {"1000", " one thousand "},
                                             {"1001", " ten oh one "},
                                             {"1900", " nineteen hundred "},
                                             {"1999", " nineteen ninety-nine "},
                                             {"2000", " two thousand "},
                                             {"2007", " two thousand seven "},
                                             {"2010", " twenty ten "},
                                             {"2024", " twenty twenty-four "},
                                             {"2999", " twenty-nine ninety-nine "},
                                             {"3000", " three thousand "},
                                             {"007", " seven "},
                                             {twentyNines, " " + twentyNineWords + " "},
                                         });
}

TEST(LuxTtsEnglishNormalizerTest, WritesCardinalWords) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "zero"},
        {19, "nineteen"},
        {20, "twenty"},
        {42, "forty-two"},
        {100, "one hundred"},
        {115, "one hundred fifteen"},
        {1234567, "one million, two hundred thirty-four thousand, five hundred sixty-seven"},
        {1'000'000'000'000'000, "one thousand trillion"},
        {-5, "minus five"},
        {std::numeric_limits<std::int64_t>::min(),
         "minus nine million, two hundred twenty-three thousand, three hundred seventy-two "
         "trillion, thirty-six billion, eight hundred fifty-four million, seven hundred "
         "seventy-five thousand, eight hundred eight"},
    };
    for (const auto& [number, expected] : cases) {
        EXPECT_EQ(lux::cardinalWords(number), expected) << number;
    }
}

TEST(LuxTtsEnglishNormalizerTest, MakesOrdinalsAtTheLastWord) {
    expectLuxRewrites(lux::ordinalize, {
                                           {"one", "first"},
                                           {"twelve", "twelfth"},
                                           {"twenty", "twentieth"},
                                           {"twenty-one", "twenty-first"},
                                           {"one hundred", "one hundredth"},
                                           {"four", "fourth"},
                                       });
    expectLuxRewrites(lux::ordinalWords,
                      {
                          {"21st", "twenty-first"},
                          {"2nd", "second"},
                          {"100th", "one hundredth"},
                          {"1th", "first"},
                          {"0th", "zeroth"},
                          {"th", "th"},
                          {twentyNines + "th", twentyNineWords.substr(0, 95) + "ninth"},
                      });
}

TEST(LuxTtsEnglishNormalizerTest, ReadsEachNumberPatternExactlyToItsEdges) {
    // Where each step's match starts and stops: commas and dots around runs, signs without an
    // amount, separators without a second run, suffixes that do not follow digits directly,
    // and bytes that are not UTF-8 beside them.
    expectLuxRewrites(
        lux::normalize,
        {
            {"1,,2", " one ,, two "},
            {"12,", " twelve ,"},
            {",1,2,", ", one , two ,"},
            {"1,2 and 12,3,", " one , two  and  twelve , three ,"},
            {"1,", " one ,"},
            {"\u00a3,5", " five  pounds"},
            {"\u00a3\u00a35", "\u00a3 five  pounds"},
            {"\u00a3,", "\u00a3,"},
            {"\u00a35,", " five  pounds,"},
            {"\u00a31,2.5", " one  pound, two  point  five "},
            {"$.5.", "  point  five  dollars ."},
            {"$1,2.3", "  one  dollar , two  point  three "},
            {"$,.,", "$,.,"},
            {"$$5", "$  five  dollars "},
            {"$5$", "  five  dollars $"},
            {"1/2/3", " one two three "},
            {"1//2", " one // two "},
            {"/2", "/ two "},
            {"1/", " one /"},
            {"12/05", " twelve five "},
            {"1/2,000", " one two thousandth "},
            {"3/2 5/4 10/3", " three halves   five quarters   ten three "},
            {"1..2", " one .. two "},
            {".5", " point  five "},
            {"5.", " five ."},
            {"0.05", " zero  point  zero five "},
            {"5%%", " five  percent%"},
            {".5%", " point  five  percent"},
            {",%", ",%"},
            {"5.%", " five .%"},
            {"1,2.3%", " one , two  point  three  percent"},
            {"2,5%", " two , five  percent"},
            {"1.5.5%", " one point five point five percent "},
            {"%5", "% five "},
            {"5 %", " five  percent"},
            {"1st2nd3rd4th", " first  second  third  fourth "},
            {"1sth", " first h"},
            {"1s", " one s"},
            {"123 rd", " one hundred twenty-three  rd"},
            {"22nd,", " twenty-second ,"},
            {"Pay $1,000.50 (10%) by the 3rd, or \u00a32,500/3.",
             "Pay   one thousand  dollars,  fifty  cents  ( ten  percent) by the  third , or  "
             "two thousand, five hundred  pounds/ three ."},
            {"\xC2"
             "5",
             "\xC2 five "},
            {"\xE2\xC2\xA3"
             "5",
             "\xE2 five  pounds"},
            {"\xFF"
             "1/2\xFF",
             "\xFF one half \xFF"},
        });
}

TEST(LuxTtsEnglishNormalizerTest, ReadsSignsDecimalsFractionsPercentMoneyTimesAndGroups) {
    // What a listener must hear for everyday amounts: each row the text and exactly what the
    // phonemizer is handed.
    expectLuxRewrites(
        lux::normalize,
        {
            // A minus sign directly before a number; a hyphen between words or numbers is none.
            {"It is -5 degrees.", "It is  minus  five  degrees."},
            {"\u22123.5", " minus  three  point  five "},
            {"(-5) x=-.5 -\u00BD",
             "( minus  five ) x equals  minus  point  five   minus  one half "},
            {"5\u22123, \u00A0-2", " five  minus  three , \u00A0 minus  two "},
            {"5-3, A-4, 2024-05-06, --5, - 5",
             " five - three , A- four ,  May sixth, twenty twenty-four , -- five , -  five "},
            // Decimals: the digits after the point one by one, with or without a whole part.
            {"3.1416", " three  point  one four one six "},
            {".5", " point  five "},
            {"0.05 and 12.50", " zero  point  zero five  and  twelve  point  five zero "},
            {"v.5 1..2", "v. five   one .. two "},
            // Vulgar fractions, alone or after a whole number.
            {"Add 1\u00BD cups", "Add  one and a half  cups"},
            {"1 \u00BD, \u00BD cup, 2\u00BE, \u2153, 3\u215B",
             " one and a half ,  one half  cup,  two and three quarters ,  one third ,  three and "
             "an eighth "},
            {"x1\u00BDy 1\u00BD% \uFF11\u2154",
             "x one and a half y  one and a half  percent  one and two thirds "},
            // Percent, ASCII and full-width.
            {"50% off", " fifty  percent off"},
            {"\uFF15\uFF10\uFF05 off, 12.5\uFF05",
             " fifty  percent off,  twelve  point  five  percent"},
            // Currency signs before or after the amount, with their minor units.
            {"$1,000.50", "  one thousand  dollars,  fifty  cents "},
            {"\u20AC5, \u20AC1, \u20AC5.50",
             "  five  euros ,   one  euro ,   five  euros,  fifty  cents "},
            {"\u20AC0.99 \u20AC1.5", "  ninety-nine  cents    one  point  five  euros "},
            {"\u00A33.20, \u00A31, \u00A30.50, \u00A35.00",
             " three  pounds  twenty ,  one  pound,  fifty  pence,  five  pounds"},
            {"\u00A5100 \uFFE5\uFF11\uFF10\uFF10", "  one hundred  yen    one hundred  yen "},
            {"5\u20AC, 20 $, 3.50 \u00A3, 100\uFFE5",
             "  five  euros ,   twenty  dollars ,   three  pounds  fifty  ,   one hundred  yen "},
            {"1000 dollars", " one thousand  dollars"},
            // An amount of money is a count, never a year, whatever its currency, wherever the
            // sign stands, and in its minor unit too; a year stays a year.
            {"$1,234.56 and $2,999.99",
             "  one thousand, two hundred thirty-four  dollars,  fifty-six  cents  and   two "
             "thousand, nine hundred ninety-nine  dollars,  ninety-nine  cents "},
            {"$1500, $2000, $2005, $.1500",
             "  one thousand, five hundred  dollars ,   two thousand  dollars ,   two thousand, "
             "five  dollars ,   point  one five zero zero  dollars "},
            {"€2,500, €1984.50, €1500.5",
             "  two thousand, five hundred  euros ,   one thousand, nine hundred eighty-four  "
             "euros,  fifty  cents ,   one thousand, five hundred  point  five  euros "},
            {"£1,984, £1500.20, ¥"
             "1999, ￥２００８",
             " one thousand, nine hundred eighty-four  pounds,  one thousand, five hundred  pounds "
             " twenty ,   one thousand, nine hundred ninety-nine  yen ,   two thousand, eight  "
             "yen "},
            {"2,500€, 1999 $, 1500.75 £, 1200¥",
             "  two thousand, five hundred  euros ,   one thousand, nine hundred ninety-nine  "
             "dollars ,   one thousand, five hundred  pounds  seventy-five  ,   one thousand, two "
             "hundred  yen "},
            {"$1000.50, $1,000.50",
             "  one thousand  dollars,  fifty  cents ,   one thousand  "
             "dollars,  fifty  cents "},
            {"-$1,500 -1500 dollars",
             " minus   one thousand, five hundred  dollars   minus  one thousand, five hundred  "
             "dollars"},
            // A number before a currency's name, in either number and any case.
            {"1500 dollars, 1,500 euros, 1 500 pounds",
             " one thousand, five hundred  dollars,  one thousand, five hundred  euros,  one "
             "thousand, five hundred  pounds"},
            {"1001 cents, 1200 pence, 1999 Yen, 2024 EUROS",
             " one thousand, one  cents,  one thousand, two hundred  pence,  one thousand, nine "
             "hundred ninety-nine  Yen,  two thousand, twenty-four  EUROS"},
            {"1001 dollar, 1500euro, 2001 pound, 1200 cent, 1100 penny",
             " one thousand, one  dollar,  one thousand, five hundred euro,  two thousand, one  "
             "pound,  one thousand, two hundred  cent,  one thousand, one hundred  penny"},
            {"1500.50 dollars", " one thousand, five hundred  point  five zero  dollars"},
            {"in 1984, the 1990s, 1950 dollarsigns, 1800 centuries, 2024 yens",
             "in  nineteen eighty-four , the  nineteen nineties ,  one thousand, nine hundred "
             "fifty  dollarsigns,  one thousand, eight hundred  centuries,  two thousand, "
             "twenty-four  yens"},
            // Clock times without am or pm; the hour alone before them.
            {"9:00", " nine o'clock "},
            {"10:05 and 10:30", " ten oh five  and  ten thirty "},
            {"14:00, 0:15, 9:00 pm, 9:00 a.m.",
             " fourteen hundred ,  zero fifteen ,  nine  p m,  nine  a.m."},
            {"3:2 25:00 1:00:00", " three : two   twenty-five : zero zero   one o'clock "},
            // Thousands grouped by spaces; doubtful groupings stay as written.
            {"1 000", " one thousand "},
            {"10 000 euros", " ten thousand  euros"},
            {"1\u00A0000\u00A0000 and 2\u202F500",
             " one million  and  two thousand, five hundred "},
            {"555 123 4567", " five five five, one two three, four five six seven "},
            {"1 000m, 012 345",
             " one thousand  meters,  zero one two,   three hundred forty-five "},
            // Numbers between letters keep a space on each side.
            {"A4 and x10:05y", "A four  and x ten oh five y"},
        });
}

// "one one ... one", the digit-by-digit reading of a run of n ones.
std::string onesDigitByDigit(std::size_t n) {
    std::string words;
    for (std::size_t i = 0; i < n; ++i) {
        words += i == 0 ? "one" : " one";
    }
    return words;
}

TEST(LuxTtsEnglishNormalizerTest, ReadsRunsOfAHundredThousandDigitsInEveryShape) {
    // A pasted card number, hash or long figure: a search that retried its patterns from every
    // digit of such a run would not end in hours. Runs that no pattern but the last matches,
    // and runs that end in each pattern's mark.
    constexpr std::size_t n = 100'000;
    const std::string ones(n, '1');
    const std::string words = onesDigitByDigit(n);
    std::string commaSeparated;
    std::string commaSeparatedWords;
    for (std::size_t i = 0; i < n; ++i) {
        commaSeparated += "1,";
        commaSeparatedWords += " one ,";
    }
    expectLuxRewrites(lux::normalize, {
                                          {ones, " " + words + " "},
                                          {ones + "x", " " + words + " x"},
                                          {ones + "/x", " " + words + " /x"},
                                          {ones + ".x", " " + words + " .x"},
                                          {ones + "%", " " + words + "  percent"},
                                          {ones + "th", " " + onesDigitByDigit(n - 1) + " first "},
                                          {commaSeparated + "x", commaSeparatedWords + "x"},
                                          {"$" + ones + ".", "  " + words + "  dollars ."},
                                      });
}

// The same string n times.
std::string luxRepeated(const std::string& piece, std::size_t n) {
    std::string text;
    text.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) {
        text += piece;
    }
    return text;
}

TEST(LuxTtsEnglishNormalizerTest, ReadsLongChainsOfGroupsTimesSignsAndFractionsInOneSweep) {
    // A scan that went back over a chain it had refused, or looked ahead from every link of it,
    // would take hours over these; each is read in one sweep.
    constexpr std::size_t n = 100'000;
    expectLuxRewrites(
        lux::normalize,
        {
            {"1" + luxRepeated(" 000", n), " one" + luxRepeated(" zero", 3 * n) + " "},
            {"1" + luxRepeated(" 000", n) + " 5",
             " one " + luxRepeated("  zero zero zero, ", n) + "  five "},
            {luxRepeated("9:00 ", n), luxRepeated(" nine o'clock  ", n)},
            {luxRepeated("-", n) + "5", luxRepeated("-", n) + " five "},
            {luxRepeated("1\u00BD", n), luxRepeated(" one and a half ", n)},
            {luxRepeated("1:", n), luxRepeated(" one :", n)},
            {luxRepeated("5 \u20AC ", n), luxRepeated("  five  euros  ", n)},
        });
}

// Whether the text holds a decimal digit of any script.
bool holdsDecimalDigit(const std::string& text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
        return platform::text::decimalDigitValue(scalar).has_value();
    });
}

TEST(LuxTtsEnglishNormalizerTest, LeavesNoDecimalDigitOfAnyScriptForThePhonemizer) {
    // Grouped digits, money with groups, numbers past the largest named power and past 64 bits,
    // digits against letters, and the decimal digits of other scripts, which are read as the
    // ASCII digits of the same value; a byte sequence cut short stays as it was.
    const std::vector<LuxNormalizerCase> cases = {
        {"1,000", " one thousand "},
        {"$1,000.50", "  one thousand  dollars,  fifty  cents "},
        {"10,000,000", " ten million "},
        {"\u00a31,000,000", " one million  pounds"},
        {"1000000000000000", " one thousand trillion "},
        {"92233720368547758070",
         " nine two two three three seven two zero three six eight five "
         "four seven seven five eight zero seven zero "},
        {"A4, B52s, x1y2z3, 1ST", "A four , B fifty-two s, x one y two z three ,  one ST"},
        {"\uFF11\uFF12\uFF13", " one hundred twenty-three "},
        {"Room \u0663B", "Room  three B"},
        {"\u0967,\u0966\u0966\u0966", " one thousand "},
        {"\uFF11\uFF0C\uFF10\uFF10\uFF10", " one thousand "},
        {"$\uFF11.\uFF15\uFF10", "  one  dollar,  fifty  cents "},
        {"\uFF12\uFF11st", " twenty-first "},
        {"\U0001D7CF", " one "},
        {"\xEF\xBC"
         "5",
         "\xEF\xBC five "},
    };
    expectLuxRewrites(lux::normalize, cases);
    for (const LuxNormalizerCase& c : cases) {
        EXPECT_FALSE(holdsDecimalDigit(lux::normalize(c.input))) << c.input;
    }
}

// An East Asian mark that ends or parts a sentence is read as what it is before it is mapped to
// ASCII: a full stop before a number is no decimal point glued to it, an enumeration comma
// between numbers no thousands separator, a comma before a minus no hyphen.
TEST(LuxTtsEnglishNormalizerTest, ReadsANumberAfterAnEastAsianSentenceMarkAsAfterASentenceEnd) {
    expectLuxRewrites(lux::normalize, {
                                          {"好。110人", "好. one hundred ten 人"},
                                          {"3。5人", " three . five 人"},
                                          {"1。2。3", " one . two . three "},
                                          {"好、3、500", "好, three , five hundred "},
                                          {"好，-5度", "好, minus  five 度"},
                                          {"好，110人", "好, one hundred ten 人"},
                                          {"3．5", " three  point  five "},
                                          {"１０：３０", " ten thirty "},
                                          {"wait。。。5", "wait… five "},
                                          {"Dr。Smith", "doctor.Smith"},
                                      });
    EXPECT_EQ(lux::mapPunctuations("好。110人、“5”。。。"), "好.110人,\"5\"…");
}

}  // namespace
}  // namespace sonavex::tests
