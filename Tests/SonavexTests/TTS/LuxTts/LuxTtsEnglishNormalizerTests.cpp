// The LuxTTS English normalizer: punctuation, abbreviations, each number step in its order and
// its exact spacing, and digit runs too long for 64 bits.

#include "Sonavex/TTS/LuxTts/G2p/LuxTtsEnglishNormalizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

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
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(lux::normalize(text), expected) << text;
        EXPECT_EQ(lux::normalize("M\u00fcller " + text), "M\u00fcller " + expected) << text;
    }
}

TEST(LuxTtsEnglishNormalizerTest, RunsTheNumberStepsInOrderWithTheirPadding) {
    expectLuxRewrites(lux::normalize,
                      {
                          {"1,2,3", " one hundred twenty-three "},
                          {"\xC2\xA3"
                           "1,000",
                           " one thousand  pounds"},
                          {"$5.50", "  five  dollars,  fifty  cents "},
                          {"$1,500", "  fifteen hundred  dollars "},
                          {"$1,234.56", "  twelve thirty-four  dollars,  fifty-six  cents "},
                          {"$1.2.3", "  one  point  two . three  dollars "},
                          {"1/2 and 3/4", " one half  and  three quarters "},
                          {"3.14", " three  point  fourteen "},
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

}  // namespace
}  // namespace sonavex::tests
