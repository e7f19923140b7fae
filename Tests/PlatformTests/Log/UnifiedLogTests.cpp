/*
 * Checks that messages go to the innermost open ScopedLogCapture, that closing it hands logging
 * back to the one around it, and that a time point is printed as local time of day.
 */
#include "Platform/Log/UnifiedLog.h"

#include <gtest/gtest.h>

#include "Platform/Time/TimeFormatting.h"

using namespace platform::log;

TEST(UnifiedLogTest, WithoutASinkNothingIsEnabledAndCaptureRestoresThePreviousSink) {
    const Logger logger("com.example", "Cat");
    EXPECT_FALSE(logger.isEnabled(LogType::fault));
    {
        ScopedLogCapture outer;
        {
            ScopedLogCapture inner;
            logger.log(LogType::info, "inner");
            EXPECT_EQ(inner.messages("Cat"), std::vector<std::string>{"inner"});
        }
        logger.log(LogType::error, "outer");
        EXPECT_EQ(outer.messages("Cat"), std::vector<std::string>{"outer"});
        EXPECT_TRUE(outer.messages("Other").empty());
    }
    EXPECT_FALSE(logger.isEnabled(LogType::debug));
}

TEST(TimeFormattingTest, FormatsTimeOfDayWithMilliseconds) {
    // Local time depends on the machine's zone, so the zone is pinned to UTC; tzset makes the C
    // library take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    // 13 h 5 min is 785 min, so with 9 s and 42 ms this is 47109042 ms after the epoch.
    const auto time = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(((13 * 60 + 5) * 60 + 9) * 1000LL + 42));
    EXPECT_EQ(platform::time::formatLocalTimeOfDay(time), "13:05:09.042");
}
