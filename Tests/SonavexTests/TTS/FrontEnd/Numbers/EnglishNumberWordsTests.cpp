// The one set of English number words and names in each reader's wording: cardinals from zero to
// the largest 64-bit value, ordinals made at the last word, years, the parts of a whole, clock
// times, scale words and currencies; and the words after an amount read on its own line only.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishUnitWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberWords.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"

namespace {

namespace words = sonavex::Numbers::EnglishNumberWords;
namespace units = sonavex::Numbers::EnglishUnitWords;
using sonavex::Numbers::ClockTime;
using sonavex::Numbers::Currency;
using sonavex::Numbers::Meridiem;
using sonavex::Numbers::Scale;
using sonavex::Numbers::Unit;

// Sets the tens joiner alone and leaves the other options at their defaults. With those defaults
// the scale words go up to quintillion, so the largest 64-bit value still reads in words here,
// where the phonemizers' wording has gone over to single digits.
constexpr words::Wording hyphenated{.tensJoiner = '-'};
// Bound by reference, so the cases run against the shared LuxTTS wording itself and not against a
// second set of options that could drift from it.
const words::Wording& luxTts = sonavex::Numbers::LuxTtsNumberWords::wording;

// The words of a value in the English phonemizers', a hyphenated and LuxTTS's wording.
struct CardinalCase {
    // Unsigned and 64 bits wide because the last row holds the type's largest value, which a
    // signed type could not.
    std::uint64_t value;
    std::string_view phonemizer;
    std::string_view hyphenated;
    std::string_view luxTts;
};

// The rows sit where the wording changes: the irregular teens, the joint between tens and ones,
// the joint between scales, and the powers of a thousand at which a wording runs out of scale
// words.
TEST(EnglishNumberWordsTest, WordsEveryValueInEachReadersWording) {
    // LuxTTS's wording stops at trillion and counts the trillions themselves with the smaller
    // scales. 1,000,000,000,000,000 is 1,000 trillions, hence "one thousand trillion". The largest
    // value splits into 18,446,744 trillions and a rest of 073,709,551,615, so "million" and
    // "thousand" each come twice in its words, once before "trillion" and once after it.
    const std::vector<CardinalCase> cases = {
        {0, "zero", "zero", "zero"},
        {19, "nineteen", "nineteen", "nineteen"},
        {40, "forty", "forty", "forty"},
        {99, "ninety nine", "ninety-nine", "ninety-nine"},
        {100, "one hundred", "one hundred", "one hundred"},
        {101, "one hundred one", "one hundred one", "one hundred one"},
        {1'000'001, "one million one", "one million one", "one million, one"},
        {1'234'567, "one million two hundred thirty four thousand five hundred sixty seven",
         "one million two hundred thirty-four thousand five hundred sixty-seven",
         "one million, two hundred thirty-four thousand, five hundred sixty-seven"},
        {1'000'000'000'000'000, "one quadrillion", "one quadrillion", "one thousand trillion"},
        {999'999'999'999'999'999,
         "nine hundred ninety nine quadrillion nine hundred ninety nine trillion nine hundred "
         "ninety nine billion nine hundred ninety nine million nine hundred ninety nine thousand "
         "nine hundred ninety nine",
         "nine hundred ninety-nine quadrillion nine hundred ninety-nine trillion nine hundred "
         "ninety-nine billion nine hundred ninety-nine million nine hundred ninety-nine thousand "
         "nine hundred ninety-nine",
         "nine hundred ninety-nine thousand, nine hundred ninety-nine trillion, nine hundred "
         "ninety-nine billion, nine hundred ninety-nine million, nine hundred ninety-nine "
         "thousand, nine hundred ninety-nine"},
        // The English phonemizers have always been handed such a number one word per digit.
        {1'000'000'000'000'000'000,
         "one zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero "
         "zero",
         "one quintillion", "one million trillion"},
        {std::numeric_limits<std::uint64_t>::max(),
         "one eight four four six seven four four zero seven three seven zero nine five five one "
         "six one five",
         "eighteen quintillion four hundred forty-six quadrillion seven hundred forty-four "
         "trillion seventy-three billion seven hundred nine million five hundred fifty-one "
         "thousand six hundred fifteen",
         "eighteen million, four hundred forty-six thousand, seven hundred forty-four trillion, "
         "seventy-three billion, seven hundred nine million, five hundred fifty-one thousand, six "
         "hundred fifteen"},
    };
    for (const CardinalCase& c : cases) {
        // The value is streamed into the message because all rows share these three checks;
        // without it a failure would not tell which row broke.
        EXPECT_EQ(words::cardinal(c.value, words::phonemizerWording), c.phonemizer) << c.value;
        EXPECT_EQ(words::cardinal(c.value, hyphenated), c.hyphenated) << c.value;
        EXPECT_EQ(words::cardinal(c.value, luxTts), c.luxTts) << c.value;
    }
}

struct WordsCase {
    std::uint64_t value;
    std::string_view expected;
};

// Ordinals are made from finished words, while years and parts are made from a number and a
// wording. That is why only the latter two are given the hyphenated wording.
TEST(EnglishNumberWordsTest, MakesOrdinalsYearsAndPartsFromTheCardinal) {
    // Only the last word changes, and a hyphen bounds it as well as a blank does: "twenty-two"
    // gives "twenty-second" and "twenty three" gives "twenty third". The rows mix irregular forms
    // such as "first" and "twelfth" with "forty" to "fortieth" and the plain added "th".
    for (const auto& [cardinal, ordinal] :
         std::vector<std::pair<std::string_view, std::string_view>>{
             {"one", "first"},
             {"twenty-two", "twenty-second"},
             {"twenty three", "twenty third"},
             {"forty", "fortieth"},
             {"one hundred twelve", "one hundred twelfth"},
             {"one quintillion", "one quintillionth"},
             {"zero", "zeroth"},
             {"eleven", "eleventh"},
         }) {
        EXPECT_EQ(words::ordinalOfLastWord(cardinal), ordinal) << cardinal;
    }
    // A year is read as two pairs of digits: 1905 is 19 and 05, "nineteen oh five", and 1900 ends
    // in "hundred". The rows 2000 and 2005 read as cardinals instead, and pairs return with 2010.
    // 999 and 10000, which do not have four digits, read as cardinals too.
    for (const WordsCase& c : std::vector<WordsCase>{
             {999, "nine hundred ninety-nine"},
             {1000, "ten hundred"},
             {1905, "nineteen oh five"},
             {1900, "nineteen hundred"},
             {2000, "two thousand"},
             {2005, "two thousand five"},
             {2010, "twenty ten"},
             {2024, "twenty twenty-four"},
             {10000, "ten thousand"},
         }) {
        EXPECT_EQ(words::year(c.value, hyphenated), c.expected) << c.value;
    }
    // LuxTTS's wording parts its scales with a comma, but a year's never.
    EXPECT_EQ(words::year(2005, luxTts), "two thousand five");
    // Two and four have names of their own, and "halves" is an irregular plural. The other rows
    // take the ordinal of the cardinal and add "s" for many, so 100 keeps its "one" even in "one
    // hundredths".
    for (const auto& [denominator, one, many] :
         std::vector<std::tuple<std::uint64_t, std::string_view, std::string_view>>{
             {2, "half", "halves"},
             {3, "third", "thirds"},
             {4, "quarter", "quarters"},
             {16, "sixteenth", "sixteenths"},
             {100, "one hundredth", "one hundredths"},
         }) {
        // The flag asks for the plural here, the opposite of the flag of unitName, where true asks
        // for the singular.
        EXPECT_EQ(words::partName(denominator, false, hyphenated), one) << denominator;
        EXPECT_EQ(words::partName(denominator, true, hyphenated), many) << denominator;
    }
}

TEST(EnglishNumberWordsTest, SaysAClockTimeAsAClockDoes) {
    struct TimeCase {
        int hours;
        int minutes;
        // Absent seconds and zero seconds are different inputs with the same words: 10:05 and
        // 10:05:00 both read "ten oh five".
        std::optional<int> seconds;
        Meridiem meridiem;
        std::string_view expected;
    };
    // A full hour has three readings. 9:00 with no meridiem takes "o'clock", 9:00 pm is just
    // "nine", since the meridiem is not among the words returned, and 18:00 and 0:00 take
    // "hundred". Minutes below ten get "oh", and seconds follow after "and", with the singular for
    // one.
    for (const TimeCase& c : std::vector<TimeCase>{
             {9, 0, {}, Meridiem::none, "nine o'clock"},
             {9, 0, {}, Meridiem::pm, "nine"},
             {12, 0, {}, Meridiem::none, "twelve o'clock"},
             {18, 0, {}, Meridiem::none, "eighteen hundred"},
             {0, 0, {}, Meridiem::none, "zero hundred"},
             {0, 30, {}, Meridiem::none, "zero thirty"},
             {10, 5, {}, Meridiem::am, "ten oh five"},
             {21, 45, {}, Meridiem::none, "twenty-one forty-five"},
             {10, 5, 30, Meridiem::none, "ten oh five and thirty seconds"},
             {10, 5, 1, Meridiem::none, "ten oh five and one second"},
             {10, 5, 0, Meridiem::none, "ten oh five"},
         }) {
        ClockTime time;
        time.hours = c.hours;
        time.minutes = c.minutes;
        time.seconds = c.seconds;
        time.meridiem = c.meridiem;
        // Prints -1 for absent seconds, so that a failing row without seconds can be told from the
        // row with zero.
        EXPECT_EQ(words::clockTime(time, hyphenated), c.expected)
            << c.hours << ":" << c.minutes << " " << c.seconds.value_or(-1);
    }
}

TEST(EnglishNumberWordsTest, NamesScalesCurrenciesAndUnitsInAnyLetterCase) {
    // A scale word after money is the amount's scale in any letter case; a word that is no scale
    // is left after the money.
    for (const auto& [text, read] : std::vector<std::pair<std::string_view, std::string_view>>{
             {"$5 thousand", "five thousand dollars"},
             {"$5 Million", "five million dollars"},
             {"$5 QUINTILLION", "five quintillion dollars"},
             {"$5 millions", "five dollars millions"},
             {"$5 hundred", "five dollars hundred"},
             {"$5 ", "five dollars "},
         }) {
        // Goes through the whole normalizer, because the scale has to move in front of the
        // currency: "$5 Million" becomes "five million dollars". "millions" and "hundred" are no
        // scales, so the money is closed before them and they stay as written.
        EXPECT_EQ(sonavex::EnglishTextNormalizer::normalize(text), read) << text;
    }
    EXPECT_EQ(words::scaleName(Scale::quintillion), "quintillion");
    EXPECT_EQ(words::scaleName(Scale::thousand), "thousand");
    // The scale of ten thousand has no English word, so the result is an optional that a caller
    // must check before use.
    EXPECT_EQ(words::scaleName(Scale::tenThousand), std::nullopt);
    // Whole words are matched, so "dollarsigns" does not count as "dollars". "won" is refused
    // although it names a currency, because it is also a common verb: the row "in 2014 won the
    // cup" in the last test needs 2014 to stay a year.
    for (const auto& [word, counts] : std::vector<std::pair<std::string_view, bool>>{
             {"dollars", true},
             {"Euro", true},
             {"PENCE", true},
             {"penny", true},
             {"rupees", true},
             {"paise", true},
             {"won", false},
             {"wonder", false},
             {"dollarsigns", false},
             {"", false},
         }) {
        EXPECT_EQ(units::countsCurrency(word), counts) << word;
    }
    EXPECT_EQ(units::currencyNames(Currency::rupee).minorMany, "paise");
    EXPECT_EQ(units::currencyNames(Currency::yen).minorOne, "");
    // True asks for the singular. The number falls on "degree" and not on the end of the name, and
    // "percent" has one form for both.
    EXPECT_EQ(units::unitName(Unit::degreesCelsius, true), "degree Celsius");
    EXPECT_EQ(units::unitName(Unit::degreesFahrenheit, false), "degrees Fahrenheit");
    EXPECT_EQ(units::unitName(Unit::percent, true), "percent");
    EXPECT_TRUE(units::isCountedWord("Miles"));
    EXPECT_FALSE(units::isCountedWord("won"));
}

struct ReadingCase {
    std::string_view text;
    std::string_view english;
    std::string_view luxTts;
};

// Both English readers take the word after an amount from one view of the text: after any
// blanks on the number's line, never from the next line.
TEST(EnglishNumberWordsTest, BothReadersTakeTheWordAfterAnAmountFromItsLineOnly) {
    // The pairs differ only in what stands between amount and word. A blank or a tab lets
    // "million" join the money, while a line break leaves it on the next line. Likewise "1500
    // dollars" is a count, "one thousand five hundred", but before a line break 1500 falls back to
    // the year-like "fifteen hundred".
    const std::vector<ReadingCase> cases = {
        {"$5 million", "five million dollars", "  five  million dollars "},
        {"$5 Quadrillion", "five quadrillion dollars", "  five  quadrillion dollars "},
        {"$5\tmillion", "five million dollars", "  five  million dollars "},
        {"$5\nmillion", "five dollars\nmillion", "  five  dollars \nmillion"},
        {"$5 millionaire", "five dollars millionaire", "  five  dollars  millionaire"},
        {"1500 dollars", "one thousand five hundred dollars",
         " one thousand, five hundred  dollars"},
        {"1500\ndollars", "fifteen hundred\ndollars", " fifteen hundred \ndollars"},
        {"1500 rupees", "one thousand five hundred rupees", " one thousand, five hundred  rupees"},
        {"in 2014 won the cup", "in twenty fourteen won the cup",
         "in  twenty fourteen  won the cup"},
        {"₹100.50", "one hundred rupees and fifty paise", "  one hundred  rupees,  fifty  paise "},
    };
    for (const ReadingCase& c : cases) {
        EXPECT_EQ(sonavex::EnglishTextNormalizer::normalize(c.text), c.english) << c.text;
        // LuxTTS's reading is compared blank for blank: the blanks it puts around the words it
        // inserts are part of the expected text, even where they double one already there.
        EXPECT_EQ(sonavex::LuxTtsEnglishNormalizer::normalizeNumbers(c.text), c.luxTts) << c.text;
    }
}

}  // namespace
