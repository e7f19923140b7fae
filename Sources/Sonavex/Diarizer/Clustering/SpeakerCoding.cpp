/*
 * Converts speakers and their history entries to and from keyed JSON objects. The speaker
 * functions use the entry functions for each element of the history. Reading goes around the
 * operations that normalise, recalculate or stamp the current time, so that a stored record comes
 * back with its own values.
 */
#include "Sonavex/Diarizer/Clustering/SpeakerCoding.h"

#include <stdexcept>
#include <string>

#include "Platform/Coding/JSONFields.h"
#include "Platform/Time/ReferenceDate.h"

namespace sonavex {

using platform::json::OrderedValue;
using platform::json::Value;

namespace {

double codedDate(platform::time::Clock::TimePoint date, const char* key) {
    return platform::json::finiteNumber(platform::time::secondsSinceReferenceDate(date), key);
}

platform::time::Clock::TimePoint requiredDate(const Value& json, const char* key) {
    const double seconds = platform::json::requiredDouble(json, key);
    try {
        return platform::time::dateFromReferenceSeconds(seconds);
    } catch (const std::out_of_range&) {
        // Rethrown as a JSON error, so an unrepresentable date fails the same way as a malformed
        // field.
        throw Value::out_of_range::create(406, std::string(key) + " is not a date", &json);
    }
}

platform::system::UUID requiredUUID(const Value& json, const char* key) {
    const auto text = platform::json::requiredString(json, key);
    const auto uuid = platform::system::UUID::fromString(text);
    if (!uuid) {
        throw Value::type_error::create(302, std::string(key) + " is not a UUID", &json);
    }
    return *uuid;
}

}  // namespace

void to_json(OrderedValue& json, const RawEmbedding& entry) {
    // Built aside and moved over at the end, so a figure that cannot be written leaves the
    // caller's value as it was.
    OrderedValue coded = OrderedValue::object();
    coded["segmentId"] = entry.segmentId.uuidString();
    coded["embedding"] = platform::json::shortestFloatArray(entry.embedding, "embedding");
    coded["timestamp"] = codedDate(entry.timestamp, "timestamp");
    json = std::move(coded);
}

void from_json(const Value& json, RawEmbedding& entry) {
    entry.segmentId = requiredUUID(json, "segmentId");
    // Assigned directly because the constructor would normalise: a stored {3, 4} stays {3, 4}
    // instead of becoming {0.6, 0.8}.
    entry.embedding = platform::json::requiredFloatArray(json, "embedding");
    entry.timestamp = requiredDate(json, "timestamp");
}

void to_json(OrderedValue& json, const Speaker& speaker) {
    OrderedValue coded = OrderedValue::object();
    coded["id"] = speaker.id();
    coded["name"] = speaker.name;
    coded["currentEmbedding"] =
        platform::json::shortestFloatArray(speaker.currentEmbedding, "currentEmbedding");
    coded["duration"] = platform::json::shortestFloat(speaker.duration, "duration");
    coded["createdAt"] = codedDate(speaker.createdAt, "createdAt");
    coded["updatedAt"] = codedDate(speaker.updatedAt, "updatedAt");
    coded["updateCount"] = speaker.updateCount;
    OrderedValue history = OrderedValue::array();
    for (const auto& entry : speaker.rawEmbeddings) {
        // Each entry is converted by the to_json above, in history order.
        history.push_back(entry);
    }
    coded["rawEmbeddings"] = std::move(history);
    coded["isPermanent"] = speaker.isPermanent;
    json = std::move(coded);
}

void from_json(const Value& json, Speaker& speaker) {
    const Value& history = platform::json::requiredField(json, "rawEmbeddings");
    if (!history.is_array()) {
        throw Value::type_error::create(302, "rawEmbeddings must be an array", &json);
    }
    // The constructor is used because the id is private. The embedding is left empty here and set
    // afterwards, which avoids normalising it. The arguments may be evaluated in any order, so
    // with several bad fields it is open which one is reported.
    Speaker decoded(
        platform::json::requiredString(json, "id"), platform::json::requiredString(json, "name"),
        {}, platform::json::requiredFloat(json, "duration"), requiredDate(json, "createdAt"),
        requiredDate(json, "updatedAt"), platform::json::requiredBool(json, "isPermanent"));
    decoded.currentEmbedding = platform::json::requiredFloatArray(json, "currentEmbedding");
    decoded.updateCount = platform::json::requiredInt64(json, "updateCount");
    // Adding the entries through addRawEmbedding instead would drop those beyond 50, recompute the
    // main embedding and overwrite the decoded updatedAt.
    decoded.rawEmbeddings = history.get<std::vector<RawEmbedding>>();
    // The target changes only once every field has been decoded; a failure leaves it untouched.
    speaker = std::move(decoded);
}

}  // namespace sonavex
