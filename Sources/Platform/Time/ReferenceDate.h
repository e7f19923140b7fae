#pragma once

#include "Platform/Time/Clock.h"

namespace platform::time {

// The platform's absolute time: seconds since 2001-01-01 00:00:00 UTC, the reference date of
// stored dates and of the dictation records' time stamps.

// 978,307,200 seconds after the Unix epoch.
inline constexpr Clock::TimePoint kReferenceDate =
    Clock::TimePoint(std::chrono::seconds(978'307'200));

double secondsSinceReferenceDate(Clock::TimePoint time);

// The time the seconds name, to the clock's resolution. Values beyond what the clock can hold
// (from about 285 years before 2001 to about 285 years after 1970) and NaN are refused
// with std::out_of_range.
Clock::TimePoint dateFromReferenceSeconds(double seconds);

}  // namespace platform::time
