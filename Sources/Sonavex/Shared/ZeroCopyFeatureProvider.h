#pragma once

#include <memory>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"

namespace sonavex {

// Hands named feature values to a model by reference: arrays are never copied, so one
// model's output can feed the next model's input as it is. Immutable once built.
class ZeroCopyFeatureProvider : public platform::ml::MLDictionaryFeatureProvider {
  public:
    explicit ZeroCopyFeatureProvider(platform::ml::MLFeatureDictionary features);

    // A provider whose only feature is the source's `outputName` value under `inputName`;
    // null when the source has no such output.
    static std::shared_ptr<ZeroCopyFeatureProvider> chain(
        const platform::ml::MLFeatureProvider& source, const std::string& outputName,
        const std::string& inputName);
};

}  // namespace sonavex
