#pragma once

#include "Platform/Coding/JSONValue.h"
#include "Sonavex/Diarizer/DiarizerTypes.h"
#include "Sonavex/Diarizer/PipelineTimings.h"

namespace sonavex {

// Keyed coding of the diarizers' exported records: objects keyed by the field names, written
// in field order, every key required when read. Timings decode with the totals they hold.
// Figures that are not finite numbers cannot be written; failures throw
// platform::json::Error.
void to_json(platform::json::OrderedValue& json, const PipelineTimings& timings);
void from_json(const platform::json::Value& json, PipelineTimings& timings);
void to_json(platform::json::OrderedValue& json, const ChunkEmbedding& embedding);
void from_json(const platform::json::Value& json, ChunkEmbedding& embedding);

}  // namespace sonavex
