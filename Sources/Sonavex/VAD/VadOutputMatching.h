#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"

namespace sonavex {

// Finds a model output by name when exports disagree on the exact spelling. First, the first
// candidate that names an output holding a multi-array exactly. Then, candidate by candidate,
// the first output (in the provider's name order) whose lower-cased name contains the
// lower-cased candidate: when that output holds no multi-array, the next candidate is tried,
// not the next name. None when nothing matches, or when there are no candidates.
std::optional<platform::ml::MLFeatureValue> featureValue(
    const platform::ml::MLFeatureProvider& provider,
    std::span<const std::string_view> matchingSubstrings);

}  // namespace sonavex
