#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Time/Clock.h"

namespace platform::time {

// Dates in the internet date-time form of ISO 8601 (RFC 3339) that stored records use, for
// instance "2024-03-05T14:07:09Z".

// The date in UTC to the whole second, always with a trailing "Z"; a fraction of a second is
// dropped (the time is rounded down, also before 1970).
std::string internetDateTimeString(Clock::TimePoint time);

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or an offset "+HH:MM" / "-HH:MM", with an
// optional fraction of a second after the seconds, which is dropped. None for anything else:
// another layout, a field out of its range (a 30 February, a 24th hour, a 60th second), or a
// date the clock cannot hold.
std::optional<Clock::TimePoint> dateFromInternetDateTime(std::string_view text);

}  // namespace platform::time
