/*
 * Looks up a model output by exact name and then by lower-cased substring, returning only values
 * that hold a multi-array, so a caller may dereference multiArrayValue() on any result.
 */
#include "Sonavex/VAD/VadOutputMatching.h"

#include <string>

#include "Platform/Text/CaseMapping.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;

bool holdsMultiArray(const std::optional<MLFeatureValue>& value) {
    // The pointer is tested as well as the type, since callers dereference it.
    return value && value->type() == MLFeatureType::multiArray && value->multiArrayValue();
}

}  // namespace

std::optional<MLFeatureValue> featureValue(const platform::ml::MLFeatureProvider& provider,
                                           std::span<const std::string_view> matchingSubstrings) {
    for (const std::string_view candidate : matchingSubstrings) {
        auto exact = provider.featureValue(std::string(candidate));
        if (holdsMultiArray(exact)) {
            return exact;
        }
    }
    const auto names = provider.featureNames();
    for (const std::string_view candidate : matchingSubstrings) {
        // Lower-casing both sides lets "new_hidden_state" find "New_Hidden_State_1".
        const std::string wanted = platform::text::lowercased(candidate);
        for (const auto& name : names) {
            if (platform::text::lowercased(name).find(wanted) == std::string::npos) {
                continue;
            }
            auto found = provider.featureValue(name);
            if (holdsMultiArray(found)) {
                return found;
            }
            // The first name that matches decides for this candidate, even if a later one would
            // also match.
            break;
        }
    }
    return std::nullopt;
}

}  // namespace sonavex
