#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Coding/JSONValue.h"
#include "Platform/Time/Clock.h"

namespace talvoro {

// The application's shared JSON coders for its own files (the history): dates as ISO 8601
// internet date-times in UTC to the whole second, output pretty-printed with the keys of every
// object in sorted order. The settings record does not use them; it has plain coders of its
// own.
struct TalvoroJSON {
    // Pretty-printed; a platform::json::Value keeps its keys sorted. Text that is not
    // well-formed UTF-8 is written with U+FFFD in place of the bad bytes, so that one bad
    // character never keeps a whole file from being written.
    static std::string encode(const platform::json::Value& value);
    // Throws platform::json::Error when the bytes are not JSON (well-formed UTF-8 included).
    static platform::json::Value decode(std::string_view bytes);

    // "2024-03-05T14:07:09Z": the fraction of a second is dropped.
    static platform::json::Value encodeDate(platform::time::Clock::TimePoint date);
    // None when the value is not such a string.
    static std::optional<platform::time::Clock::TimePoint> decodeDate(
        const platform::json::Value& value);
};

}  // namespace talvoro
