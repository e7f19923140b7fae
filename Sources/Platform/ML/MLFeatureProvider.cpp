/*
 * Serves feature values from a name-keyed map that the provider owns.
 */
#include "Platform/ML/MLFeatureProvider.h"

namespace platform::ml {

MLDictionaryFeatureProvider::MLDictionaryFeatureProvider(MLFeatureDictionary features)
    : features_(std::move(features)) {}

std::set<std::string> MLDictionaryFeatureProvider::featureNames() const {
    std::set<std::string> names;
    for (const auto& [name, value] : features_) {
        names.insert(name);
    }
    return names;
}

std::optional<MLFeatureValue> MLDictionaryFeatureProvider::featureValue(
    const std::string& name) const {
    const auto found = features_.find(name);
    if (found == features_.end()) {
        return std::nullopt;
    }
    // Hands out a copy of the value, though a multi-array in it still shares its elements with the
    // stored one.
    return found->second;
}

}  // namespace platform::ml
