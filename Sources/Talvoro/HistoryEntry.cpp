/*
 * Converts a history entry to and from a JSON object. Writing puts in the required fields
 * unconditionally and leaves out the optional ones that hold nothing. Reading goes through small
 * helpers that give none for a missing or mistyped value, so that a default can take its place;
 * the text has no default, and without it reading throws.
 */
#include "Talvoro/HistoryEntry.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Talvoro/TalvoroJSON.h"

namespace talvoro {

namespace {

using platform::json::Value;

// The pointer leads into `object` and holds while that value lives unchanged. Null means the key
// is absent; a JSON null still gives a pointer.
const Value* member(const Value& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const Value& object, const char* key) {
    const Value* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// A whole number that fits: an integer, or a number with no fraction within range, as a
// number decoder reads a whole-number field.
std::optional<std::int64_t> integerMember(const Value& object, const char* key) {
    const Value* value = member(object, key);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    // Asked before the integer test because the library counts unsigned numbers as integers too:
    // 9223372036854775808 would pass that test and come out negative, while here it exceeds the
    // maximum and gives none.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    const double number = value->get<double>();
    // 2^63 is exactly representable; the range is [-2^63, 2^63).
    constexpr double limit = 9223372036854775808.0;
    // Checked before the cast, which is undefined for a double outside the range. So 12.0 gives
    // 12, while 12.5 and 2^63 give none.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -limit ||
        number >= limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

}  // namespace

void to_json(Value& json, const HistoryEntry& entry) {
    Value coded = Value::object();
    if (entry.appBundleID) {
        coded["appBundleID"] = *entry.appBundleID;
    }
    if (entry.appName) {
        coded["appName"] = *entry.appName;
    }
    coded["audioSeconds"] = entry.audioSeconds;
    coded["date"] = TalvoroJSON::encodeDate(entry.date);
    coded["id"] = entry.id.uuidString();
    coded["latencyMs"] = entry.latencyMs;
    coded["model"] = entry.model;
    coded["rawText"] = entry.rawText;
    if (entry.recordingFile) {
        coded["recordingFile"] = *entry.recordingFile;
    }
    coded["text"] = entry.text;
    json = std::move(coded);
}

void from_json(const Value& json, HistoryEntry& entry) {
    if (!json.is_object()) {
        throw Value::type_error::create(
            302, std::string("a history entry must be an object, not ") + json.type_name(), &json);
    }
    // Read before `entry` is touched, so that the throw below leaves it unchanged.
    auto text = stringMember(json, "text");
    if (!text) {
        throw Value::type_error::create(302, "a history entry needs its text", &json);
    }
    // Filled in place: `entry` is a fresh entry (with a new identifier of its own, which an
    // element without a readable "id" keeps), and nothing below can fail.
    entry.id = [&] {
        if (const auto id = stringMember(json, "id")) {
            if (const auto uuid = platform::system::UUID::fromString(*id)) {
                return *uuid;
            }
        }
        return entry.id;
    }();
    entry.date = platform::time::Clock::TimePoint{};
    if (const Value* date = member(json, "date")) {
        entry.date = TalvoroJSON::decodeDate(*date).value_or(platform::time::Clock::TimePoint{});
    }
    // The raw text may fall back to a copy of the text, so it is set before the next line moves
    // the text away.
    entry.rawText = stringMember(json, "rawText").value_or(*text);
    entry.text = std::move(*text);
    entry.appName = stringMember(json, "appName");
    entry.appBundleID = stringMember(json, "appBundleID");
    entry.model = stringMember(json, "model").value_or("");
    entry.audioSeconds = 0;
    if (const Value* seconds = member(json, "audioSeconds"); seconds && seconds->is_number()) {
        entry.audioSeconds = seconds->get<double>();
    }
    entry.latencyMs = integerMember(json, "latencyMs").value_or(0);
    entry.recordingFile = stringMember(json, "recordingFile");
}

}  // namespace talvoro
