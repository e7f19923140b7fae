/*
 * Checks the text of a date and time for fixed languages and zones, for the user's own settings,
 * and from a formatter that is reused. The fixed cases look for fragments and not for the whole
 * string, so the separators and the AM or PM mark around them may vary with the locale data.
 */
#include "Platform/Time/DateFormatting.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using platform::time::formatAbbreviatedDateShortTime;

// 2026-12-12 10:53:35 UTC.
const auto kTime = std::chrono::system_clock::time_point(std::chrono::seconds(1797072815));

TEST(DateFormattingTest, ShowsAnAbbreviatedDateAndAShortTimeInTheLanguageAndZoneAsked) {
    const std::string english = formatAbbreviatedDateShortTime(kTime, "en_US", "UTC");
    EXPECT_NE(english.find("Dec 12, 2026"), std::string::npos) << english;
    EXPECT_NE(english.find("10:53"), std::string::npos) << english;
    EXPECT_EQ(english.find(":35"), std::string::npos) << "no seconds: " << english;

    const std::string german = formatAbbreviatedDateShortTime(kTime, "de_DE", "UTC");
    EXPECT_NE(german.find("12.12.2026"), std::string::npos) << german;
    EXPECT_NE(german.find("10:53"), std::string::npos) << german;

    // Tokyo is nine hours ahead of UTC, so 10:53 becomes 19:53, which en_US writes as 7:53 in the
    // evening.
    const std::string tokyo = formatAbbreviatedDateShortTime(kTime, "en_US", "Asia/Tokyo");
    EXPECT_NE(tokyo.find("7:53"), std::string::npos) << tokyo;
}

TEST(DateFormattingTest, TheUsersOwnSettingsGiveText) {
    EXPECT_FALSE(formatAbbreviatedDateShortTime(kTime).empty());
    EXPECT_FALSE(formatAbbreviatedDateShortTime(std::chrono::system_clock::time_point{}).empty());
}

TEST(DateFormattingTest, AKeptFormatterGivesWhatAFreshOneGives) {
    const platform::time::AbbreviatedDateTimeFormatter formatter("en_US", "UTC");
    for (int day = 0; day < 3; ++day) {
        const auto time = kTime + std::chrono::hours(24 * day);
        EXPECT_EQ(formatter.format(time), formatAbbreviatedDateShortTime(time, "en_US", "UTC"));
    }
    // The comparisons above would also hold if both sides ignored the date, so two different days
    // must give different texts.
    EXPECT_NE(formatter.format(kTime), formatter.format(kTime + std::chrono::hours(24)));
}

}  // namespace
