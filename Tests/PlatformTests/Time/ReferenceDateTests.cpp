/*
 * Checks the conversion between a double, in seconds from the start of 2001, and time points
 * counted from 1970. The two origins lie 978,307,200 s apart, and the expected dates are built on
 * that offset. Further tests cover rounding to a nanosecond and the exception for values that are
 * too large, infinite or not a number.
 */
#include "Platform/Time/ReferenceDate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

using namespace std::chrono_literals;
using platform::time::Clock;
using platform::time::dateFromReferenceSeconds;
using platform::time::kReferenceDate;
using platform::time::secondsSinceReferenceDate;

namespace {

TEST(ReferenceDateTest, CountsSecondsFromTheStartOf2001BothWays) {
    struct Case {
        double seconds;
        Clock::TimePoint date;
    };
    // The fractions 0.25 and 0.5 are exact in binary, so the way back can be compared for
    // equality. In the third case, 978,307,200 + 86,400 = 978,393,600, with 250 ms left over.
    const Case cases[] = {
        {0, Clock::TimePoint(978'307'200s)},
        {-978'307'200, Clock::TimePoint()},
        {86'400.25, Clock::TimePoint(978'393'600s + 250ms)},
        {-0.5, Clock::TimePoint(978'307'199s + 500ms)},
        {721'692'800, Clock::TimePoint(1'700'000'000s)},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(dateFromReferenceSeconds(entry.seconds), entry.date) << entry.seconds;
        EXPECT_EQ(secondsSinceReferenceDate(entry.date), entry.seconds) << entry.seconds;
    }
}

TEST(ReferenceDateTest, RoundsToTheClocksTickAndKeepsTheTicksNearTheReferenceDate) {
    EXPECT_EQ(dateFromReferenceSeconds(1e-9), kReferenceDate + 1ns);
    // The nearest tick counts, not truncation: 0.4 ns falls to 0 and 1.6 ns rises to 2.
    EXPECT_EQ(dateFromReferenceSeconds(0.4e-9), kReferenceDate);
    EXPECT_EQ(dateFromReferenceSeconds(1.6e-9), kReferenceDate + 2ns);
}

TEST(ReferenceDateTest, RefusesWhatTheClockCannotHold) {
    // From 8.245e9 s on, the ticks fit but the time point, counted from 1970, does not.
    for (const double seconds : {1e12, -1e12, 8.3e9, 8.245e9, 8.99e9, 9.0e9, -9.1e9,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_THROW(dateFromReferenceSeconds(seconds), std::out_of_range) << seconds;
    }
    // Counted from 1970 this is about 8.98e9 s, below the 9.22e9 s that 64 bits of nanoseconds
    // hold, while 8.3e9 comes to 9.28e9 and exceeds it.
    EXPECT_NO_THROW(dateFromReferenceSeconds(8e9)) << "about 250 years on";
    // The latest date accepted is still after the earliest.
    EXPECT_GT(dateFromReferenceSeconds(8.02e9), dateFromReferenceSeconds(-8.99e9));
}

}  // namespace
