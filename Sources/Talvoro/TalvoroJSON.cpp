/*
 * Wraps the platform's JSON and date-time functions in one fixed format, so that what encode and
 * encodeDate write, decode and decodeDate can read back.
 */
#include "Talvoro/TalvoroJSON.h"

#include "Platform/Coding/JSON.h"
#include "Platform/Time/InternetDateTime.h"

namespace talvoro {

std::string TalvoroJSON::encode(const platform::json::Value& value) {
    return value.dump(2, ' ', false, platform::json::Value::error_handler_t::replace);
}

platform::json::Value TalvoroJSON::decode(std::string_view bytes) {
    return platform::json::Value::parse(bytes);
}

platform::json::Value TalvoroJSON::encodeDate(platform::time::Clock::TimePoint date) {
    return platform::time::internetDateTimeString(date);
}

std::optional<platform::time::Clock::TimePoint> TalvoroJSON::decodeDate(
    const platform::json::Value& value) {
    // get_ref throws on a value of another type, so the type is tested first and gives none
    // instead.
    if (!value.is_string()) {
        return std::nullopt;
    }
    return platform::time::dateFromInternetDateTime(value.get_ref<const std::string&>());
}

}  // namespace talvoro
