/*
 * Loads and compiles models through the registered backends and wraps each prediction in checks.
 * Both stateful and stateless calls meet in predict, which validates the request, lets the
 * implementation compute, validates the results and only then fills the caller's output arrays.
 * Batches follow the same path without state or backings. Model errors raised on the way are
 * rethrown with the model's location added.
 */
#include "Platform/ML/MLModel.h"

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/PredictionChecks.h"
#include "Platform/System/TemporaryFiles.h"

namespace platform::ml {

std::shared_ptr<MLModel> MLModel::load(const std::filesystem::path& path,
                                       const MLModelConfiguration& configuration) {
    // The list is a copy, so a backend can be registered or removed by another thread while this
    // one loads.
    for (const auto& backend : registeredModelBackends()) {
        if (backend->canLoad(path)) {
            return std::make_shared<MLModel>(backend->load(path, configuration), configuration,
                                             path);
        }
    }
    throw MLModelError::unsupportedModel(path);
}

std::filesystem::path MLModel::compileModel(const std::filesystem::path& path) {
    for (const auto& backend : registeredModelBackends()) {
        if (!backend->canCompile(path)) {
            continue;
        }
        // A name of its own in the temporary folder, so that compiling the same source twice,
        // or two sources of one name, never meet.
        const auto destination =
            platform::system::uniqueTemporaryPath(path.stem().string() + "-", ".mlmodelc");
        try {
            backend->compile(path, destination);
        } catch (...) {
            // The cleanup needs its own try block: an exception escaping it would replace the
            // compilation's error.
            try {
                files::removeItemIfPresent(destination);
            } catch (...) {
                // The compilation's own failure is the one worth reporting.
            }
            // The inner handler has finished by now, so this rethrows the error from compile with
            // its original type.
            throw;
        }
        return destination;
    }
    throw MLModelError::modelCompilationFailed(path, "no model backend can compile it");
}

MLModel::MLModel(std::shared_ptr<const MLModelImplementation> implementation,
                 MLModelConfiguration configuration, std::filesystem::path location)
    : implementation_(std::move(implementation)),
      configuration_(std::move(configuration)),
      location_(std::move(location)) {}

std::shared_ptr<MLFeatureProvider> MLModel::prediction(const MLFeatureProvider& input,
                                                       const MLPredictionOptions& options) const {
    return predict(input, nullptr, options);
}

std::shared_ptr<MLFeatureProvider> MLModel::prediction(const MLFeatureProvider& input,
                                                       MLState& state,
                                                       const MLPredictionOptions& options) const {
    return predict(input, &state, options);
}

std::vector<std::shared_ptr<MLFeatureProvider>> MLModel::predictions(
    const std::vector<std::shared_ptr<MLFeatureProvider>>& inputs) const {
    try {
        const auto& modelDescription = description();
        std::vector<const MLFeatureProvider*> batch;
        batch.reserve(inputs.size());
        for (const auto& input : inputs) {
            validateInputs(modelDescription, *input);
            validateState(modelDescription, nullptr);
            // The batch borrows raw pointers; the caller's vector keeps the providers alive until
            // evaluateBatch returns.
            batch.push_back(input.get());
        }
        // An empty request gives an empty answer without calling the backend.
        auto outputs = batch.empty() ? std::vector<MLFeatureDictionary>{}
                                     : implementation_->evaluateBatch(batch);
        std::vector<std::shared_ptr<MLFeatureProvider>> providers;
        providers.reserve(outputs.size());
        // Goes by the number of outputs, not inputs, because a backend may answer with another
        // count.
        for (auto& output : outputs) {
            validateOutputs(modelDescription, output);
            providers.push_back(std::make_shared<MLDictionaryFeatureProvider>(std::move(output)));
        }
        return providers;
    } catch (const MLModelError& error) {
        throw error.inModelAt(location_);
    }
}

// The buffers follow this model's description, so a state should be used with the model that made
// it.
std::shared_ptr<MLState> MLModel::makeState() const {
    return std::make_shared<MLState>(description().stateDescriptionsByName);
}

std::shared_ptr<MLFeatureProvider> MLModel::predict(const MLFeatureProvider& input, MLState* state,
                                                    const MLPredictionOptions& options) const {
    try {
        const auto& modelDescription = description();
        validateInputs(modelDescription, input);
        validateState(modelDescription, state);
        // Unsuitable backings are refused before the model spends any time computing.
        validateBackings(modelDescription, options);
        auto outputs = implementation_->evaluate(input, state);
        // Must come before the backings are written, so that a rejected result leaves the caller's
        // arrays untouched.
        validateOutputs(modelDescription, outputs);
        return std::make_shared<MLDictionaryFeatureProvider>(
            writeOutputBackings(std::move(outputs), options));
    } catch (const MLModelError& error) {
        // Only MLModelError gains the location; other exceptions pass through unchanged.
        throw error.inModelAt(location_);
    }
}

}  // namespace platform::ml
