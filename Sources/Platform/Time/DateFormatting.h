#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace platform::time {

// A date and time as lists show them in the user's language: the date abbreviated ("Dec 12,
// 2026") and the time short ("10:53 AM"), joined as the language joins them. `localeID`
// ("en_US", "de_DE") and `timeZoneID` ("UTC", "Europe/Paris") are the user's when empty.
std::string formatAbbreviatedDateShortTime(std::chrono::system_clock::time_point time,
                                           std::string_view localeID = {},
                                           std::string_view timeZoneID = {});

}  // namespace platform::time
