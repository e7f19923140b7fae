#pragma once

#include "Platform/Coding/JSONValue.h"
#include "Sonavex/Diarizer/Clustering/Speaker.h"

namespace sonavex {

// Keyed coding of the speaker database's records, for callers that keep speakers between
// runs: objects with exactly the keys "id", "name", "currentEmbedding", "duration",
// "createdAt", "updatedAt", "updateCount", "rawEmbeddings", "isPermanent" (a speaker) and
// "segmentId", "embedding", "timestamp" (a history entry), written in this order and all
// required when read. Dates are seconds since 2001-01-01 00:00:00 UTC and UUIDs their
// upper-case text. Values are decoded as they were stored: nothing is normalised and the history
// is not capped. Figures that are not finite numbers cannot be written; failures throw
// platform::json::Error.
void to_json(platform::json::OrderedValue& json, const RawEmbedding& entry);
void from_json(const platform::json::Value& json, RawEmbedding& entry);
void to_json(platform::json::OrderedValue& json, const Speaker& speaker);
void from_json(const platform::json::Value& json, Speaker& speaker);

}  // namespace sonavex
