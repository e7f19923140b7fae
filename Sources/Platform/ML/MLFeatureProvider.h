#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLFeatureValue.h"

namespace platform::ml {

using MLFeatureDictionary = std::map<std::string, MLFeatureValue>;

// Named feature values handed to or returned from a model.
class MLFeatureProvider {
  public:
    virtual ~MLFeatureProvider() = default;
    virtual std::set<std::string> featureNames() const = 0;
    virtual std::optional<MLFeatureValue> featureValue(const std::string& name) const = 0;
};

// A provider over a fixed dictionary of feature values.
class MLDictionaryFeatureProvider : public MLFeatureProvider {
  public:
    explicit MLDictionaryFeatureProvider(MLFeatureDictionary features);

    std::set<std::string> featureNames() const override;
    std::optional<MLFeatureValue> featureValue(const std::string& name) const override;
    const MLFeatureDictionary& dictionary() const { return features_; }

  private:
    MLFeatureDictionary features_;
};

}  // namespace platform::ml
