#pragma once

#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLPredictionOptions.h"

namespace sonavex {

// Outputs that are fed back as the next call's inputs (decoder state, encoder caches, the mel
// cache) and so never get a preallocated buffer: "h_out", "c_out", "cache_channel_out",
// "cache_time_out", "cache_len_out", "mel_cache_out".
const std::set<std::string>& loopbackOutputNames();

// Prediction options whose output backings are allocated once for the model and reused by
// every prediction through them: one array of each output's exact shape and type, except the
// loop-back outputs, outputs that are not multi-arrays and shapes with a dimension below 1
// (those are allocated per prediction). None for no model, or when no output qualifies.
std::optional<platform::ml::MLPredictionOptions> makePredictionOptions(
    const platform::ml::MLModel* model);

}  // namespace sonavex
