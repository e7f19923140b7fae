#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Coding/JSONValue.h"
#include "Platform/System/UUID.h"
#include "Platform/Time/Clock.h"

namespace talvoro {

// One delivered dictation in the history.
struct HistoryEntry {
    platform::system::UUID id = platform::system::UUID::random();
    // When the dictation was delivered.
    platform::time::Clock::TimePoint date{};
    // The text that was pasted, later replaced by a correction.
    std::string text;
    // The recognizer's raw text.
    std::string rawText;
    // The application that received the text, and its identifier.
    std::optional<std::string> appName;
    std::optional<std::string> appBundleID;
    // The identifier of the dictation model ("ultra", "v3" or "v2").
    std::string model;
    // The length of the recorded audio.
    double audioSeconds = 0;
    // From the key's release to the paste.
    std::int64_t latencyMs = 0;
    // The file name (not a path) of the kept recording in the Recordings folder.
    std::optional<std::string> recordingFile;

    // All ten fields.
    bool operator==(const HistoryEntry&) const = default;
};

// An element of the history file, with the shared coders' dates (see TalvoroJSON): an object
// with "audioSeconds", "date", "id", "latencyMs", "model", "rawText", "text" always, and
// "appBundleID", "appName", "recordingFile" only when present.
void to_json(platform::json::Value& json, const HistoryEntry& entry);
// Reads an element tolerantly: a missing value or one of the wrong type takes its default (a
// new identifier, the 1970 epoch, 0, the empty model, the text as raw text, absent optional
// fields). Throws platform::json::Error when the element is no object or has no "text"
// string, which is what makes it unreadable; `entry` is then left as it was. An element
// without a readable "id" keeps the identifier `entry` had, which for a new entry is new.
void from_json(const platform::json::Value& json, HistoryEntry& entry);

}  // namespace talvoro
