/*
 * Holds the value logic and the JSON form of a vocabulary term. Reading goes through the same
 * constructor as code that builds a term directly, so the limit on the similarity and the
 * lower-cased text are worked out in one place. Writing leaves absent fields out and keeps empty
 * lists, so absent and empty stay distinct in both directions.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"

#include <cmath>
#include <utility>

#include "Platform/Coding/JSONFields.h"
#include "Platform/Text/CaseMapping.h"

namespace sonavex {

namespace {

using platform::json::Value;

// Not-a-number needs its own test: it compares false with everything, so the range checks alone
// would let it through. For example 1.7 gives 1, -0.2 gives 0, 0.6 is unchanged, and an absent
// value stays absent.
std::optional<float> limitedToUnitRange(std::optional<float> value) {
    if (!value) {
        return std::nullopt;
    }
    if (std::isnan(*value) || *value < 0) {
        return 0.0f;
    }
    return *value > 1 ? 1.0f : *value;
}

// An array under `key` whose every element `element` reads strictly.
template <typename Element, typename Read>
std::optional<std::vector<Element>> optionalArray(const Value& json, const char* key,
                                                  Read element) {
    // A missing key and an explicit null both give no list, while `[]` gives a present, empty one.
    // `spottingTokenIds` depends on that difference.
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        return std::nullopt;
    }
    const Value& array = *found;
    if (!array.is_array()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be an array, not " + array.type_name(), &json);
    }
    std::vector<Element> elements;
    elements.reserve(array.size());
    for (const Value& value : array) {
        elements.push_back(element(value, key));
    }
    return elements;
}

int integerElement(const Value& value, const char* key) {
    // The platform's strict reader works on object fields; wrap the element in one.
    return platform::json::requiredInt(Value{{key, value}}, key);
}

std::string stringElement(const Value& value, const char* key) {
    if (!value.is_string()) {
        throw Value::type_error::create(
            302, std::string(key) + " must hold strings, not " + value.type_name(), &value);
    }
    return value.get<std::string>();
}

template <typename Element>
void writeIfPresent(platform::json::OrderedValue& json, const char* key,
                    const std::optional<Element>& value) {
    if (value) {
        json[key] = *value;
    }
}

}  // namespace

// The lower-cased text is made from the member `text_`, because the parameter has already been
// moved from. This relies on `text_` being declared before `textLowercased_` in the class, since
// members are initialised in declaration order.
CustomVocabularyTerm::CustomVocabularyTerm(std::string text, std::optional<float> weight,
                                           std::optional<std::vector<std::string>> aliases,
                                           std::optional<std::vector<int>> tokenIds,
                                           std::optional<std::vector<int>> ctcTokenIds,
                                           std::optional<float> minSimilarity)
    : text_(std::move(text)),
      weight_(weight),
      aliases_(std::move(aliases)),
      tokenIds_(std::move(tokenIds)),
      ctcTokenIds_(std::move(ctcTokenIds)),
      minSimilarity_(limitedToUnitRange(minSimilarity)),
      textLowercased_(platform::text::lowercased(text_)) {}

void to_json(platform::json::OrderedValue& json, const CustomVocabularyTerm& term) {
    // Drops whatever the caller's value held before, and makes even a term with empty text an
    // object.
    json = platform::json::OrderedValue::object();
    json["text"] = term.text();
    if (term.weight()) {
        json["weight"] = platform::json::shortestFloat(*term.weight(), "weight");
    }
    writeIfPresent(json, "aliases", term.aliases());
    writeIfPresent(json, "tokenIds", term.tokenIds());
    writeIfPresent(json, "ctcTokenIds", term.ctcTokenIds());
    if (term.minSimilarity()) {
        json["minSimilarity"] =
            platform::json::shortestFloat(*term.minSimilarity(), "minSimilarity");
    }
}

void from_json(const Value& json, CustomVocabularyTerm& term) {
    // The arguments are all read before the assignment, so a reader that throws leaves `term` as
    // it was.
    term = CustomVocabularyTerm(platform::json::requiredString(json, "text"),
                                platform::json::optionalFloat(json, "weight"),
                                optionalArray<std::string>(json, "aliases", stringElement),
                                optionalArray<int>(json, "tokenIds", integerElement),
                                optionalArray<int>(json, "ctcTokenIds", integerElement),
                                platform::json::optionalFloat(json, "minSimilarity"));
}

}  // namespace sonavex
