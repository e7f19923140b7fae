#include "Platform/ML/MLModel.h"

#include "Platform/ML/MLModelError.h"
#include "Platform/ML/PredictionChecks.h"

namespace platform::ml {

std::shared_ptr<MLModel> MLModel::load(const std::filesystem::path& path,
                                       const MLModelConfiguration& configuration) {
    for (const auto& backend : registeredModelBackends()) {
        if (backend->canLoad(path)) {
            return std::make_shared<MLModel>(backend->load(path, configuration), configuration);
        }
    }
    throw MLModelError::unsupportedModel(path);
}

MLModel::MLModel(std::shared_ptr<const MLModelImplementation> implementation,
                 MLModelConfiguration configuration)
    : implementation_(std::move(implementation)), configuration_(std::move(configuration)) {}

std::shared_ptr<MLFeatureProvider> MLModel::prediction(const MLFeatureProvider& input,
                                                       const MLPredictionOptions& options) const {
    return predict(input, nullptr, options);
}

std::shared_ptr<MLFeatureProvider> MLModel::prediction(const MLFeatureProvider& input,
                                                       MLState& state,
                                                       const MLPredictionOptions& options) const {
    return predict(input, &state, options);
}

std::shared_ptr<MLState> MLModel::makeState() const {
    return std::make_shared<MLState>(description().stateDescriptionsByName);
}

std::shared_ptr<MLFeatureProvider> MLModel::predict(const MLFeatureProvider& input, MLState* state,
                                                    const MLPredictionOptions& options) const {
    const auto& modelDescription = description();
    validateInputs(modelDescription, input);
    validateState(modelDescription, state);
    validateBackings(modelDescription, options);
    auto outputs = implementation_->evaluate(input, state);
    validateOutputs(modelDescription, outputs);
    return std::make_shared<MLDictionaryFeatureProvider>(
        writeOutputBackings(std::move(outputs), options));
}

}  // namespace platform::ml
