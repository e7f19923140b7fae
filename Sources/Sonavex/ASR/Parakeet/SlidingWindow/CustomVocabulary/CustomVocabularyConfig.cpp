/*
 * Converts a vocabulary document between its JSON text and the struct. decode parses the bytes and
 * asks the JSON value for the struct, which leads to from_json; to_json is the way back. The terms
 * go through the term type's own conversion in both directions.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyConfig.h"

#include "Platform/Coding/JSONFields.h"

namespace sonavex {

namespace {

using platform::json::Value;

// An absent value leaves no key at all, not a null, which from_json reads back as absent.
void writeFloat(platform::json::OrderedValue& json, const char* key, std::optional<float> value) {
    if (value) {
        json[key] = platform::json::shortestFloat(*value, key);
    }
}

}  // namespace

CustomVocabularyConfig CustomVocabularyConfig::decode(std::string_view bytes) {
    return Value::parse(bytes).get<CustomVocabularyConfig>();
}

void to_json(platform::json::OrderedValue& json, const CustomVocabularyConfig& config) {
    json = platform::json::OrderedValue::object();
    writeFloat(json, "alpha", config.alpha);
    // Written even when the list is empty, because from_json refuses a document without this key.
    json["terms"] = config.terms;
    writeFloat(json, "minCtcScore", config.minCtcScore);
    writeFloat(json, "minSimilarity", config.minSimilarity);
    writeFloat(json, "minCombinedConfidence", config.minCombinedConfidence);
    if (config.minTermLength) {
        json["minTermLength"] = *config.minTermLength;
    }
}

void from_json(const Value& json, CustomVocabularyConfig& config) {
    const Value& terms = platform::json::requiredField(json, "terms");
    if (!terms.is_array()) {
        throw Value::type_error::create(
            302, std::string("terms must be an array, not ") + terms.type_name(), &json);
    }
    // The fields are gathered in a local and moved over at the end, so a bad value that throws
    // midway leaves the caller's config as it was.
    CustomVocabularyConfig decoded;
    decoded.alpha = platform::json::optionalFloat(json, "alpha");
    decoded.terms = terms.get<std::vector<CustomVocabularyTerm>>();
    decoded.minCtcScore = platform::json::optionalFloat(json, "minCtcScore");
    decoded.minSimilarity = platform::json::optionalFloat(json, "minSimilarity");
    decoded.minCombinedConfidence = platform::json::optionalFloat(json, "minCombinedConfidence");
    decoded.minTermLength = platform::json::optionalInt(json, "minTermLength");
    config = std::move(decoded);
}

}  // namespace sonavex
