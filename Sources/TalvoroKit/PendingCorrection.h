#pragma once

#include <optional>
#include <string>

#include "Platform/Coding/JSONValue.h"
#include "Platform/Time/Clock.h"

namespace talvoro::kit {

// A correction seen once and waiting for a second sighting in another dictation to be
// confirmed.
struct PendingCorrection {
    // The heard words as spelled in the raw transcript.
    std::string heard;
    // What the user wrote.
    std::string corrected;
    // When it was first seen.
    platform::time::Clock::TimePoint firstSeen{};
    // The dictation it was seen in: the identifier of that dictation's history entry as text.
    std::optional<std::string> source{};

    bool operator==(const PendingCorrection&) const = default;
};

// {"heard", "corrected", "firstSeen"} and "source" only when present, the date as seconds
// since 2001-01-01 00:00:00 UTC, the form of the settings record. Reading requires the first
// three (a date the clock cannot hold fails too); a missing or null "source" is absent.
// Failures throw platform::json::Error.
void to_json(platform::json::OrderedValue& json, const PendingCorrection& correction);
void from_json(const platform::json::Value& json, PendingCorrection& correction);

}  // namespace talvoro::kit
