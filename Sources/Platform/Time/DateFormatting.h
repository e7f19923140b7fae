#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace platform::time {

// Dates and times as lists show them in the user's language: the date abbreviated ("Dec 12,
// 2026") and the time short ("10:53 AM"), joined as the language joins them. `localeID`
// ("en_US", "de_DE") and `timeZoneID` ("UTC", "Europe/Paris") are the user's when empty.
//
// Making one reads the language's patterns, which costs far more than formatting a date with
// it, so a list keeps one for all its rows. Not thread-safe: one thread at a time.
class AbbreviatedDateTimeFormatter {
  public:
    explicit AbbreviatedDateTimeFormatter(std::string_view localeID = {},
                                          std::string_view timeZoneID = {});
    ~AbbreviatedDateTimeFormatter();
    AbbreviatedDateTimeFormatter(AbbreviatedDateTimeFormatter&&) noexcept;
    AbbreviatedDateTimeFormatter& operator=(AbbreviatedDateTimeFormatter&&) noexcept;

    // Empty when the language's patterns could not be read.
    std::string format(std::chrono::system_clock::time_point time) const;

  private:
    struct Implementation;
    std::unique_ptr<Implementation> implementation_;
};

// One date and time with a formatter made for it.
std::string formatAbbreviatedDateShortTime(std::chrono::system_clock::time_point time,
                                           std::string_view localeID = {},
                                           std::string_view timeZoneID = {});

}  // namespace platform::time
