/*
 * Passes one model's output on as another model's input by moving the looked-up value into a
 * one-entry dictionary, which the base class then serves.
 */
#include "Sonavex/Shared/ZeroCopyFeatureProvider.h"

namespace sonavex {

ZeroCopyFeatureProvider::ZeroCopyFeatureProvider(platform::ml::MLFeatureDictionary features)
    : MLDictionaryFeatureProvider(std::move(features)) {}

std::shared_ptr<ZeroCopyFeatureProvider> ZeroCopyFeatureProvider::chain(
    const platform::ml::MLFeatureProvider& source, const std::string& outputName,
    const std::string& inputName) {
    auto value = source.featureValue(outputName);
    // Tested before the dereference below, which needs a value.
    if (!value) {
        return nullptr;
    }
    return std::make_shared<ZeroCopyFeatureProvider>(
        platform::ml::MLFeatureDictionary{{inputName, std::move(*value)}});
}

}  // namespace sonavex
