#include "Platform/Time/DateFormatting.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace platform::time {

std::string formatAbbreviatedDateShortTime(std::chrono::system_clock::time_point time,
                                           std::string_view localeID, std::string_view timeZoneID) {
    const icu::Locale locale =
        localeID.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeID).c_str());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    if (!format) {
        return {};
    }
    if (!timeZoneID.empty()) {
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
            icu::StringPiece(timeZoneID.data(), static_cast<std::int32_t>(timeZoneID.size())))));
    }
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    icu::UnicodeString formatted;
    format->format(static_cast<UDate>(milliseconds), formatted);
    std::string result;
    formatted.toUTF8String(result);
    return result;
}

}  // namespace platform::time
