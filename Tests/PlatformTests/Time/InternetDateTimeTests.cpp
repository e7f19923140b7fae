/*
 * Pins both directions between time points and internet date-time text. Writing gives UTC in whole
 * seconds; reading takes a Z or a numeric offset and returns nullopt for a layout or field it does
 * not accept. Both drop fractions, so a round trip is exact only for whole seconds.
 */
#include "Platform/Time/InternetDateTime.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::time::Clock;
using platform::time::dateFromInternetDateTime;
using platform::time::internetDateTimeString;

// The explicit cast is needed wherever Clock::Duration is finer than the time point's own
// duration, as such a conversion is not implicit.
Clock::TimePoint at(std::chrono::sys_days day, Clock::Duration time = {}) {
    return Clock::TimePoint(day) + std::chrono::duration_cast<Clock::TimePoint::duration>(time);
}

TEST(InternetDateTimeTest, WritesUTCToTheWholeSecondWithATrailingZ) {
    using std::chrono::March;
    using std::chrono::year;
    EXPECT_EQ(internetDateTimeString(at(year(2024) / March / 5, 14h + 7min + 9s + 999ms)),
              "2024-03-05T14:07:09Z");
    EXPECT_EQ(internetDateTimeString(Clock::TimePoint{}), "1970-01-01T00:00:00Z");
    // Before 1970 the fraction is still dropped towards the past.
    EXPECT_EQ(internetDateTimeString(Clock::TimePoint{} - 500ms), "1969-12-31T23:59:59Z");
}

TEST(InternetDateTimeTest, ReadsZuluAndOffsetsAndDropsAFraction) {
    using std::chrono::February;
    using std::chrono::year;
    // All four texts name this instant: 01:29:58 on 1 March less 1 h 30 min is 23:59:58 on 29
    // February, and 20:59:58 plus 3 h is the same.
    const auto expected = at(year(2024) / February / 29, 23h + 59min + 58s);
    for (const char* text : {"2024-02-29T23:59:58Z", "2024-02-29T23:59:58.75Z",
                             "2024-03-01T01:29:58+01:30", "2024-02-29T20:59:58-03:00"}) {
        EXPECT_EQ(dateFromInternetDateTime(text), expected) << text;
    }
    EXPECT_EQ(dateFromInternetDateTime(internetDateTimeString(expected)), expected);
}

TEST(InternetDateTimeTest, RefusesOtherLayoutsAndFieldsOutOfRange) {
    // The years 9999 and 0001 are well formed but lie outside what a 64-bit count of nanoseconds
    // from 1970 can hold.
    for (const char* text :
         {"", "2024-02-29", "2024-02-29T23:59:58", "2024-02-29 23:59:58Z", "2024-02-29T23:59Z",
          "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-01T24:00:00Z",
          "2024-01-01T00:60:00Z", "2024-01-01T00:00:60Z", "2024-01-01T00:00:00.Z",
          "2024-01-01T00:00:00+0100", "2024-01-01T00:00:00+24:00", "2024-01-01T00:00:00Zjunk",
          "+2024-01-01T00:00:00Z", "2024-01-01t00:00:00z", "9999-01-01T00:00:00Z",
          "0001-01-01T00:00:00Z"}) {
        EXPECT_EQ(dateFromInternetDateTime(text), std::nullopt) << text;
    }
}

}  // namespace
