/*
 * Splits a time into whole seconds, which the C library converts to local time, and milliseconds,
 * which its calendar fields cannot hold.
 */
#include "Platform/Time/TimeFormatting.h"

#include <cstdio>
#include <ctime>

namespace platform::time {

std::string formatLocalTimeOfDay(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    auto wholeSeconds = duration_cast<seconds>(sinceEpoch);
    auto milliseconds = duration_cast<std::chrono::milliseconds>(sinceEpoch - wholeSeconds).count();
    // The cast rounds towards zero, so times before 1970 can leave a negative remainder: -250 ms
    // becomes -1 s and 750 ms.
    if (milliseconds < 0) {
        milliseconds += 1000;
        wholeSeconds -= seconds(1);
    }
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(milliseconds));
    return text;
}

}  // namespace platform::time
