#include "Platform/Time/ReferenceDate.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace platform::time {

double secondsSinceReferenceDate(Clock::TimePoint time) {
    return std::chrono::duration<double>(time - kReferenceDate).count();
}

Clock::TimePoint dateFromReferenceSeconds(double seconds) {
    using Ticks = Clock::TimePoint::duration;
    constexpr double ticksPerSecond =
        static_cast<double>(Ticks::period::den) / static_cast<double>(Ticks::period::num);
    // Counted from the reference date itself, so that dates near it keep every tick.
    const double ticks = std::round(seconds * ticksPerSecond);
    // A little inside the tick counter's range, for the ticks themselves and for the time
    // point, which adds the reference date's own (positive) offset from the clock's epoch.
    constexpr double limit = 9.0e18;
    constexpr auto offset = static_cast<double>(kReferenceDate.time_since_epoch().count());
    if (!(ticks > -limit && ticks < limit - offset)) {
        throw std::out_of_range("a date " + std::to_string(seconds) +
                                " seconds from 2001-01-01 is beyond the clock's range");
    }
    return kReferenceDate + Ticks(static_cast<Ticks::rep>(ticks));
}

}  // namespace platform::time
