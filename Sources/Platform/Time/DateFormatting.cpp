/*
 * Formats dates through ICU. The constructor builds one ICU format from the locale and time zone
 * and keeps it behind a pointer, so users of the header never see ICU's types. format() then only
 * converts the time to ICU's scale and the text to UTF-8.
 */
#include "Platform/Time/DateFormatting.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform::time {

struct AbbreviatedDateTimeFormatter::Implementation {
    std::unique_ptr<icu::DateFormat> format;
};

AbbreviatedDateTimeFormatter::AbbreviatedDateTimeFormatter(std::string_view localeID,
                                                           std::string_view timeZoneID)
    : implementation_(std::make_unique<Implementation>()) {
    // ICU takes a null-terminated name, which a string_view does not promise, hence the copy.
    const icu::Locale locale =
        localeID.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeID).c_str());
    implementation_->format.reset(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    // The format takes ownership of the zone. ICU answers an unknown zone ID with GMT, not null.
    if (implementation_->format && !timeZoneID.empty()) {
        implementation_->format->adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(
                timeZoneID.data(), static_cast<std::int32_t>(timeZoneID.size())))));
    }
}

AbbreviatedDateTimeFormatter::~AbbreviatedDateTimeFormatter() = default;
AbbreviatedDateTimeFormatter::AbbreviatedDateTimeFormatter(
    AbbreviatedDateTimeFormatter&&) noexcept = default;
AbbreviatedDateTimeFormatter& AbbreviatedDateTimeFormatter::operator=(
    AbbreviatedDateTimeFormatter&&) noexcept = default;

std::string AbbreviatedDateTimeFormatter::format(std::chrono::system_clock::time_point time) const {
    // The implementation is null after a move, the format when ICU could not create one.
    if (!implementation_ || !implementation_->format) {
        return {};
    }
    // ICU's UDate is a double counting milliseconds since 1970.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    icu::UnicodeString formatted;
    implementation_->format->format(static_cast<UDate>(milliseconds), formatted);
    std::string result;
    formatted.toUTF8String(result);
    return result;
}

std::string formatAbbreviatedDateShortTime(std::chrono::system_clock::time_point time,
                                           std::string_view localeID, std::string_view timeZoneID) {
    return AbbreviatedDateTimeFormatter(localeID, timeZoneID).format(time);
}

}  // namespace platform::time
