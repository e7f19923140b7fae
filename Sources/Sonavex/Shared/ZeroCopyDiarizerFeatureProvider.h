#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The diarizers' zero-copy provider: named feature values held by reference, with chaining
// that carries further features along and batches of waveform-and-mask inputs.
class ZeroCopyDiarizerFeatureProvider : public platform::ml::MLDictionaryFeatureProvider {
  public:
    explicit ZeroCopyDiarizerFeatureProvider(platform::ml::MLFeatureDictionary features);

    // `additionalFeatures` plus the source's `outputName` value under `inputName`, which
    // replaces an additional feature of that name; null when the source has no such output.
    static std::shared_ptr<ZeroCopyDiarizerFeatureProvider> chain(
        const platform::ml::MLFeatureProvider& source, const std::string& outputName,
        const std::string& inputName, platform::ml::MLFeatureDictionary additionalFeatures = {});

    // One provider with "waveform" and "mask" per position, up to the shorter list.
    static std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> batchProvider(
        const std::vector<std::shared_ptr<platform::ml::MLMultiArray>>& waveforms,
        const std::vector<std::shared_ptr<platform::ml::MLMultiArray>>& masks);
};

}  // namespace sonavex
