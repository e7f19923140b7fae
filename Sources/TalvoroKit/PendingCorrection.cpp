/*
 * Writes a pending correction to JSON and reads it back, with the date as a number of seconds and
 * the source left out when there is none.
 */
#include "TalvoroKit/PendingCorrection.h"

#include <stdexcept>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/JSONFields.h"
#include "Platform/Time/ReferenceDate.h"

namespace talvoro::kit {

void to_json(platform::json::OrderedValue& json, const PendingCorrection& correction) {
    platform::json::OrderedValue coded = platform::json::OrderedValue::object();
    coded["heard"] = correction.heard;
    coded["corrected"] = correction.corrected;
    coded["firstSeen"] = platform::time::secondsSinceReferenceDate(correction.firstSeen);
    if (correction.source) {
        coded["source"] = *correction.source;
    }
    json = std::move(coded);
}

void from_json(const platform::json::Value& json, PendingCorrection& correction) {
    // Filled apart from the target, so a field that fails to read leaves the caller's correction
    // as it was.
    PendingCorrection decoded;
    decoded.heard = platform::json::requiredString(json, "heard");
    decoded.corrected = platform::json::requiredString(json, "corrected");
    const double seconds = platform::json::requiredDouble(json, "firstSeen");
    try {
        decoded.firstSeen = platform::time::dateFromReferenceSeconds(seconds);
    } catch (const std::out_of_range& error) {
        // A number of seconds the clock cannot hold becomes a JSON error here, so callers need not
        // catch the standard exception as well.
        throw platform::json::Value::out_of_range::create(406, error.what(), &json);
    }
    decoded.source = platform::json::optionalField<std::string>(json, "source");
    correction = std::move(decoded);
}

}  // namespace talvoro::kit
