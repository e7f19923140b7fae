/*
 * Builds model inputs from values that already exist. chain() files a source's output under an
 * input name among the other features, and batchProvider() pairs waveforms and masks by index.
 * Both hand a complete dictionary to the constructor, which moves it into the base class.
 */
#include "Sonavex/Shared/ZeroCopyDiarizerFeatureProvider.h"

#include <algorithm>

namespace sonavex {

using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;

ZeroCopyDiarizerFeatureProvider::ZeroCopyDiarizerFeatureProvider(MLFeatureDictionary features)
    : MLDictionaryFeatureProvider(std::move(features)) {}

std::shared_ptr<ZeroCopyDiarizerFeatureProvider> ZeroCopyDiarizerFeatureProvider::chain(
    const platform::ml::MLFeatureProvider& source, const std::string& outputName,
    const std::string& inputName, MLFeatureDictionary additionalFeatures) {
    auto value = source.featureValue(outputName);
    if (!value) {
        return nullptr;
    }
    // A plain insert would keep an additional feature of the same name and lose the source's
    // value.
    additionalFeatures.insert_or_assign(inputName, std::move(*value));
    return std::make_shared<ZeroCopyDiarizerFeatureProvider>(std::move(additionalFeatures));
}

std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>>
ZeroCopyDiarizerFeatureProvider::batchProvider(
    const std::vector<std::shared_ptr<platform::ml::MLMultiArray>>& waveforms,
    const std::vector<std::shared_ptr<platform::ml::MLMultiArray>>& masks) {
    // With 3 waveforms and 2 masks this gives 2 providers, and the third waveform is left out.
    const auto count = std::min(waveforms.size(), masks.size());
    std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> providers;
    providers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        providers.push_back(std::make_shared<ZeroCopyDiarizerFeatureProvider>(MLFeatureDictionary{
            {"waveform", MLFeatureValue::fromMultiArray(waveforms[i])},
            {"mask", MLFeatureValue::fromMultiArray(masks[i])},
        }));
    }
    return providers;
}

}  // namespace sonavex
