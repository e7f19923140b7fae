/*
 * Forwards one prediction directly to the model and hands back the provider it returns, adding no
 * state.
 */
#include "Sonavex/Shared/CompatPrediction.h"

namespace sonavex {

std::shared_ptr<platform::ml::MLFeatureProvider> compatPrediction(
    const platform::ml::MLModel& model, const platform::ml::MLFeatureProvider& input,
    const platform::ml::MLPredictionOptions& options) {
    return model.prediction(input, options);
}

}  // namespace sonavex
