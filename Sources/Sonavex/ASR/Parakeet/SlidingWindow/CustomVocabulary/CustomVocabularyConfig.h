#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Platform/Coding/JSONValue.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"

namespace sonavex {

// A vocabulary as a JSON document holds it: the terms, and thresholds that may be left out.
// Only used while reading and writing vocabulary files.
struct CustomVocabularyConfig {
    std::optional<float> alpha{};
    std::vector<CustomVocabularyTerm> terms{};
    std::optional<float> minCtcScore{};
    std::optional<float> minSimilarity{};
    std::optional<float> minCombinedConfidence{};
    std::optional<int> minTermLength{};

    bool operator==(const CustomVocabularyConfig&) const = default;

    // The document in the bytes of a vocabulary file. Throws platform::json::Error when they
    // are no JSON text (invalid UTF-8 included) or not a document of this shape.
    static CustomVocabularyConfig decode(std::string_view bytes);
};

// One object with the keys "alpha", "terms", "minCtcScore", "minSimilarity",
// "minCombinedConfidence" and "minTermLength", written in that order and only when present.
// Reading requires "terms", takes a missing or null key as absent, ignores unknown keys and
// fails (platform::json::Error) on a value of the wrong kind, in the document or in a term.
void to_json(platform::json::OrderedValue& json, const CustomVocabularyConfig& config);
void from_json(const platform::json::Value& json, CustomVocabularyConfig& config);

}  // namespace sonavex
