/*
 * Checks how the vocabulary size picks the rescorer's similarity floor and how environment
 * variables replace the biasing defaults. The environment tests set a variable, call the getter
 * that reads it and compare the result. Text the parser rejects must give the same result as a
 * variable that is not set, so the default shows up again and again as the expected value. The
 * environment belongs to the whole process, which is why a test sets or clears what it depends on
 * before its first call.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "Platform/System/Environment.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

using sonavex::ContextBiasingConstants;

namespace {

using ScopedVariable = testsupport::ScopedEnvironmentVariable;

}  // namespace

TEST(ContextBiasingConstantsTest, RescorerConfigChoosesTheFloorByVocabularySize) {
    struct Case {
        std::int64_t size;
        float minSimilarity;
    };
    // Sizes sit on both sides of each step: 10 still gives 0.50 and 11 gives 0.55, 100 still gives
    // 0.55 and 101 gives 0.60. A negative size counts as a small vocabulary.
    const Case cases[] = {{-5, 0.50f},  {0, 0.50f},   {10, 0.50f},    {11, 0.55f},
                          {100, 0.55f}, {101, 0.60f}, {100000, 0.60f}};
    for (const Case& c : cases) {
        const auto config = ContextBiasingConstants::rescorerConfig(c.size);
        EXPECT_EQ(config.minSimilarity, c.minSimilarity) << c.size;
        EXPECT_EQ(config.cbw, 4.5f) << c.size;
    }
}

TEST(ContextBiasingConstantsTest, EnvironmentDefaultsFallBackWhenUnset) {
    for (const char* name :
         {"SONVX_CBW_TAPER_PIVOT", "SONVX_CBW_TAPER_EXP", "SONVX_SPOTTER_MIN_SIM",
          "SONVX_SPOTTER_MIN_SIM_MULTI", "SONVX_SPOTTER_RESCUE"}) {
        // Cleared first, because a value inherited from the shell that runs the tests would hide
        // the defaults.
        platform::system::setEnvironmentValue(name, std::nullopt);
    }
    EXPECT_EQ(ContextBiasingConstants::defaultShortTermCbwTaperPivot(), 1);
    EXPECT_EQ(ContextBiasingConstants::defaultShortTermCbwTaperExponent(), 2.0f);
    EXPECT_EQ(ContextBiasingConstants::defaultSpotterRescueMinSimilarity(), 0.0f);
    EXPECT_EQ(ContextBiasingConstants::defaultSpotterRescueMultiWordMinSimilarity(), 0.0f);
    EXPECT_TRUE(ContextBiasingConstants::defaultSpotterRescueEnabled());
}

TEST(ContextBiasingConstantsTest, EnvironmentDefaultsAreReadAfreshOnEveryCall) {
    ScopedVariable pivot("SONVX_CBW_TAPER_PIVOT", "4");
    ScopedVariable similarity("SONVX_SPOTTER_MIN_SIM", "0.25");
    // Differs from the 0.25 above, so a getter that read the other one's variable would be
    // noticed.
    ScopedVariable multi("SONVX_SPOTTER_MIN_SIM_MULTI", "0.5");
    ScopedVariable rescue("SONVX_SPOTTER_RESCUE", "off");
    EXPECT_EQ(ContextBiasingConstants::defaultShortTermCbwTaperPivot(), 4);
    EXPECT_EQ(ContextBiasingConstants::defaultSpotterRescueMinSimilarity(), 0.25f);
    EXPECT_EQ(ContextBiasingConstants::defaultSpotterRescueMultiWordMinSimilarity(), 0.5f);
    EXPECT_FALSE(ContextBiasingConstants::defaultSpotterRescueEnabled());
    // Changed while the first values have already been read: a getter that kept its first answer
    // would still say 4 and off here.
    platform::system::setEnvironmentValue("SONVX_CBW_TAPER_PIVOT", "7");
    platform::system::setEnvironmentValue("SONVX_SPOTTER_RESCUE", "YES");
    EXPECT_EQ(ContextBiasingConstants::defaultShortTermCbwTaperPivot(), 7);
    EXPECT_TRUE(ContextBiasingConstants::defaultSpotterRescueEnabled());
}

TEST(ContextBiasingConstantsTest, RescueSwitchReadsOnlyTheEightWordsWhole) {
    struct Case {
        const char* value;
        bool enabled;
    };
    // Case is ignored but nothing is trimmed. Whatever is not one of the words falls back to
    // enabled, so " no" gives true because of its space.
    const Case cases[] = {
        {"1", true},  {"true", true},   {"TRUE", true},   {"Yes", true}, {"oN", true},
        {"0", false}, {"false", false}, {"False", false}, {"NO", false}, {"OFF", false},
        {"2", true},  {" no", true},    {"no ", true},    {"", true},    {"nope", true},
        {"y", true},  {"0.0", true},
    };
    for (const Case& c : cases) {
        ScopedVariable rescue("SONVX_SPOTTER_RESCUE", c.value);
        EXPECT_EQ(ContextBiasingConstants::defaultSpotterRescueEnabled(), c.enabled)
            << '"' << c.value << '"';
    }
    // The table cannot tell a fallback from a parsed true, as both enable the rescue; envBool can,
    // by returning no value.
    ScopedVariable unset("SONVX_SPOTTER_RESCUE", std::nullopt);
    EXPECT_EQ(ContextBiasingConstants::envBool("SONVX_SPOTTER_RESCUE"), std::nullopt);
}

TEST(ContextBiasingConstantsTest, TaperPivotReadsOnlyWholeDecimalIntegers) {
    struct Case {
        const char* value;
        std::int64_t pivot;
    };
    // Rejected text gives the default pivot, 1. One sign is allowed and leading zeros stay
    // decimal, so "007" is 7. A number one above INT64_MAX falls back instead of being clamped.
    const Case cases[] = {
        {"+3", 3},  {"-2", -2}, {"0", 0},    {"007", 7}, {"9223372036854775807", INT64_MAX},
        {"2.0", 1}, {"3 ", 1},  {" 3", 1},   {"", 1},    {"+", 1},
        {"-", 1},   {"+-3", 1}, {"0x10", 1}, {"3e2", 1}, {"9223372036854775808", 1},
        {"٣", 1},  // an Arabic-Indic digit is no ASCII digit
    };
    for (const Case& c : cases) {
        ScopedVariable pivot("SONVX_CBW_TAPER_PIVOT", c.value);
        EXPECT_EQ(ContextBiasingConstants::defaultShortTermCbwTaperPivot(), c.pivot)
            << '"' << c.value << '"';
    }
    // The magnitude of INT64_MIN is one more than INT64_MAX, so a parser that reads the digits as
    // a positive number and negates afterwards would overflow here.
    ScopedVariable lowest("SONVX_CBW_TAPER_PIVOT", "-9223372036854775808");
    EXPECT_EQ(ContextBiasingConstants::envInt("SONVX_CBW_TAPER_PIVOT"), INT64_MIN);
}

TEST(ContextBiasingConstantsTest, TaperExponentReadsNumbersAsTheCLibraryDoes) {
    struct Case {
        const char* value;
        float exponent;
    };
    // Rejected text gives the default 2.0. Hexadecimal floats are read: 0x1.8p1 is 1.5 times 2, so
    // 3. Surrounding white space is refused, and "1,5" is not cut short to 1.
    const Case cases[] = {
        {"1.5", 1.5f},     {"3", 3.0f},   {"+0.5", 0.5f}, {"-1e1", -10.0f},
        {"0x1.8p1", 3.0f}, {"abc", 2.0f}, {" 1.5", 2.0f}, {"1.5 ", 2.0f},
        {"\t1", 2.0f},     {"1,5", 2.0f}, {"", 2.0f},     {"1.5.1", 2.0f},
    };
    for (const Case& c : cases) {
        ScopedVariable exponent("SONVX_CBW_TAPER_EXP", c.value);
        EXPECT_EQ(ContextBiasingConstants::defaultShortTermCbwTaperExponent(), c.exponent)
            << '"' << c.value << '"';
    }
    {
        ScopedVariable exponent("SONVX_CBW_TAPER_EXP", "Infinity");
        EXPECT_EQ(ContextBiasingConstants::defaultShortTermCbwTaperExponent(),
                  std::numeric_limits<float>::infinity());
    }
    ScopedVariable exponent("SONVX_CBW_TAPER_EXP", "nan");
    // NaN is unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(ContextBiasingConstants::defaultShortTermCbwTaperExponent()));
}
