#pragma once

#include "Platform/ML/MLModel.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace mltest {

// A model without inputs whose one output, "value", is always `value`.
inline platform::ml::ProgrammaticModel constantModel(double value) {
    using namespace platform::ml;
    return {MLModelDescription::withFeatures(
                {}, {MLFeatureDescription::scalar("value", MLFeatureType::double_)}),
            [value](const MLFeatureProvider&, MLState*) {
                return MLFeatureDictionary{{"value", MLFeatureValue::fromDouble(value)}};
            }};
}

// What a constant model predicts.
inline double predictedValue(const platform::ml::MLModel& model) {
    return model.prediction(platform::ml::MLDictionaryFeatureProvider({}))
        ->featureValue("value")
        ->doubleValue();
}

}  // namespace mltest
