#pragma once

#include <chrono>
#include <string>

namespace platform::time {

// The time of day in the process's local time zone as "HH:mm:ss.SSS" (24-hour clock).
std::string formatLocalTimeOfDay(std::chrono::system_clock::time_point time);

}  // namespace platform::time
