#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelBackend.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLPredictionOptions.h"
#include "Platform/ML/MLState.h"

namespace platform::ml {

// A loaded model. Predictions may run from several threads at once; each checks its inputs
// against the description before the model runs.
class MLModel {
  public:
    // Loads the model at `path` with the first registered backend that can read it. Throws
    // MLModelError (unsupportedModel naming the path when no backend can) or the backend's
    // load error.
    static std::shared_ptr<MLModel> load(const std::filesystem::path& path,
                                         const MLModelConfiguration& configuration = {});

    // Compiles the model source at `path` (a package that does not load as it is) with the
    // first registered backend that can, into a new folder of the temporary folder named
    // after the source with the extension ".mlmodelc", and returns that folder, which `load`
    // accepts. The folder is the caller's to remove, or to move where it keeps models.
    // Throws MLModelError (modelCompilationFailed naming the path when no backend compiles
    // it) or the backend's error; a failed compilation leaves nothing behind.
    static std::filesystem::path compileModel(const std::filesystem::path& path);

    // `location` is where the model was loaded from, which prediction errors name.
    MLModel(std::shared_ptr<const MLModelImplementation> implementation,
            MLModelConfiguration configuration, std::filesystem::path location = {});

    const MLModelDescription& description() const { return implementation_->description(); }
    const MLModelConfiguration& configuration() const { return configuration_; }
    const std::filesystem::path& location() const { return location_; }

    // Runs the model. Backed outputs are written into the caller's arrays, after every output
    // has been computed, and returned as those arrays. An MLModelError names the model's
    // location besides the feature at fault.
    std::shared_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input,
                                                  const MLPredictionOptions& options = {}) const;
    // The same for a stateful model, reading and updating `state`.
    std::shared_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input, MLState& state,
                                                  const MLPredictionOptions& options = {}) const;

    // Runs one stateless prediction per input, as one batch where the backend has batches.
    // Every input is checked before the model runs; the answer is meant to hold one provider
    // per input in input order, but a backend may answer with another count, which the
    // caller checks. Each output the model produced is checked as for one prediction.
    std::vector<std::shared_ptr<MLFeatureProvider>> predictions(
        const std::vector<std::shared_ptr<MLFeatureProvider>>& inputs) const;

    // A fresh, zero-filled state with the buffers the description declares.
    std::shared_ptr<MLState> makeState() const;

  private:
    std::shared_ptr<MLFeatureProvider> predict(const MLFeatureProvider& input, MLState* state,
                                               const MLPredictionOptions& options) const;

    std::shared_ptr<const MLModelImplementation> implementation_;
    MLModelConfiguration configuration_;
    std::filesystem::path location_;
};

}  // namespace platform::ml
