#pragma once

#include <memory>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLPredictionOptions.h"

namespace sonavex {

// One prediction of the model with the given input and options; the model's errors pass
// through unchanged.
std::shared_ptr<platform::ml::MLFeatureProvider> compatPrediction(
    const platform::ml::MLModel& model, const platform::ml::MLFeatureProvider& input,
    const platform::ml::MLPredictionOptions& options = {});

}  // namespace sonavex
