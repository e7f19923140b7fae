// What LuxTTS's phonemizer is handed for the numbers the shared scanner finds: ranges, money
// with signs and scale words, fractions, numbers parted by slashes, dates, versions, numbers
// drawn as look-alikes, signs and units after a blank, signs and degrees, clock times and
// telephone numbers; the same reading wherever a number stands in a long text; and a number of
// a hundred thousand comma-grouped digits read in one sweep.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberWords.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"

namespace sonavex::tests {
namespace {

using Numbers::LuxTtsNumberWords::MoneyCounts;
using Numbers::LuxTtsNumberWords::moneyPhrase;

// The text with every run of blanks one blank, none before a clause mark and none at either
// end: the padding around the number words is no part of what is heard.
std::string heard(std::string_view text) {
    std::string words;
    for (const char character : text) {
        if (character != ' ') {
            if (std::string_view(",.;").find(character) != std::string_view::npos &&
                !words.empty() && words.back() == ' ') {
                words.pop_back();
            }
            words += character;
        } else if (!words.empty() && words.back() != ' ') {
            words += ' ';
        }
    }
    if (!words.empty() && words.back() == ' ') {
        words.pop_back();
    }
    return words;
}

struct HeardCase {
    std::string_view text;
    std::string_view heard;
};

TEST(LuxTtsNumberSpellerTest, HandsThePhonemizerEveryNumberAsAListenerSaysIt) {
    const std::vector<HeardCase> cases = {
        // Ranges with a dash, or a hyphen after a blank and before the second number.
        {"pages 5 -10", "pages five to ten"},
        {"1990 -2000", "nineteen ninety to two thousand"},
        {"5–10% and $5–$10", "five to ten percent and five dollars to ten dollars"},
        // Money: the minus kept, a scale word before the unit, a decimal amount as a decimal.
        {"-$5", "minus five dollars"},
        {"$5 million", "five million dollars"},
        {"$1.2 billion", "one point two billion dollars"},
        {"$5 millionaire", "five dollars millionaire"},
        {"£3.5, £0.01, 3 ¢, ₹100.50, ₩5000",
         "three point five pounds, one penny, three cents, one hundred rupees, fifty paise, "
         "five thousand won"},
        // A sign after one blank.
        {"50 % off", "fifty percent off"},
        {"5 € each", "five euros each"},
        // Fractions written with a slash, alone or after a whole number, and plural.
        {"3/4 cup", "three quarters cup"},
        {"1 1/2 cups", "one and a half cups"},
        {"2/3, 1 1/8, 1 1/100, 7/16",
         "two thirds, one and an eighth, one and a hundredth, seven sixteenths"},
        // Numbers parted by a slash that make no fraction, and dates in either writing.
        {"24/7", "twenty-four seven"},
        {"9/11", "nine eleven"},
        {"05/06/2024", "May sixth, twenty twenty-four"},
        {"2024-05-06", "May sixth, twenty twenty-four"},
        {"25/12/1999", "December twenty-fifth, nineteen ninety-nine"},
        // Versions and dotted numbers.
        {"v1.2.3", "version one point two point three"},
        {"1.10.0", "one point ten point zero"},
        // Numbers drawn as look-alikes; a raised number after a letter or digit is a power.
        {"x²", "x squared"},
        {"H₂O", "H two O"},
        {"①", "one"},
        {"Ⅻ", "twelve"},
        {"₂", "two"},
        {"10⁶ and y³", "ten to the sixth and y cubed"},
        // Signs and degrees.
        {"+5", "plus five"},
        {"±5", "plus or minus five"},
        {"−5 °C", "minus five degrees Celsius"},
        {"1° and 98.6°F", "one degree and ninety-eight point six degrees Fahrenheit"},
        // Clock times.
        {"24:00", "twenty-four hundred"},
        {"9:00 a.m.", "nine a.m."},
        {"10:05:30 and 14h30", "ten oh five and thirty seconds and fourteen thirty"},
        // Telephone numbers digit by digit in their groups.
        {"555 123 4567", "five five five, one two three, four five six seven"},
        {"+33 1 23 45 67 89", "plus three three, one, two three, four five, six seven, eight nine"},
        {"(555) 123-4567", "five five five, one two three, four five six seven"},
        // Years only for plain four-digit numbers.
        {"in 1984, -1984, 1,984 people",
         "in nineteen eighty-four, minus one thousand, nine hundred eighty-four, one thousand, "
         "nine hundred eighty-four people"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(heard(LuxTtsG2p::textForPhonemizer(text)), expected) << text;
    }
}

TEST(LuxTtsNumberSpellerTest, ReadsANumberAlikeWhereverItStandsInALongText) {
    // LuxTTS reads a text in one piece: the prose around a number, however long, changes
    // nothing of its reading.
    const std::string prose = "the quick brown fox jumps over the lazy dog ";
    for (const std::string_view number : {"the 21st", "$1,000.50", "5 -10", "555 123 4567"}) {
        const std::string alone = LuxTtsG2p::textForPhonemizer(number);
        std::string before;
        for (int repeat = 0; repeat < 200; ++repeat) {
            before += prose;
            if (repeat % 37 != 0) {
                continue;
            }
            EXPECT_EQ(LuxTtsG2p::textForPhonemizer(before + std::string(number) + " " + prose),
                      before + alone + " " + prose)
                << number << " after " << before.size() << " bytes";
        }
    }
}

TEST(LuxTtsNumberSpellerTest, ReadsAHundredThousandCommaGroupedDigitsInOneSweep) {
    constexpr int groups = 100'000;
    std::string grouped = "1";
    std::string expected = "one";
    for (int group = 0; group < groups; ++group) {
        grouped += ",000";
        expected += " zero zero zero";
    }
    EXPECT_EQ(heard(LuxTtsG2p::textForPhonemizer(grouped + " people")), expected + " people");
}

TEST(LuxTtsNumberSpellerTest, BuildsMoneyPhrasesOfWordsOrDigits) {
    struct MoneyCase {
        std::string_view whole;
        std::string_view minor;
        Numbers::Currency currency;
        bool padded;
        MoneyCounts counts;
        std::string_view expected;
    };
    using Numbers::Currency;
    for (const MoneyCase& c : std::vector<MoneyCase>{
             {"5", "50", Currency::dollar, true, MoneyCounts::digits, " 5 dollars, 50 cents "},
             {"1", "01", Currency::euro, true, MoneyCounts::words, "  one  euro,  one  cent "},
             {"0", "99", Currency::euro, true, MoneyCounts::words, "  ninety-nine  cents "},
             {"3", "20", Currency::pound, false, MoneyCounts::words, " three  pounds  twenty "},
             {"0", "50", Currency::pound, false, MoneyCounts::words, " fifty  pence"},
             {"0", "", Currency::rupee, true, MoneyCounts::digits, " zero rupees "},
             {"7", "00", Currency::dollar, true, MoneyCounts::digits, " 7 dollars "},
         }) {
        EXPECT_EQ(moneyPhrase(c.whole, c.minor, c.currency, c.padded, c.counts), c.expected)
            << c.whole << "." << c.minor;
    }
}

}  // namespace
}  // namespace sonavex::tests
