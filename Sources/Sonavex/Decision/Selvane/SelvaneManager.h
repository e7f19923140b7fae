#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/Net/URL.h"
#include "Sonavex/Decision/Selvane/SelvaneInput.h"
#include "Sonavex/Decision/Selvane/SelvaneResult.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The option-choice classifier: for a text context it picks one of 2 to 32 candidate strings,
// with the probabilities of all of them. Its model takes "context_ids" int32 [1, 224],
// "option_ids" int32 [1, 32, 96] and "option_mask" int32 [1, 32] (the UTF-8 bytes of the
// texts, SelvaneInput) and gives "logits" and "probabilities", float32 [1, 32], and may give
// more outputs.
//
// An actor: scoring calls on one manager run one after another.
class SelvaneManager {
  public:
    static constexpr std::size_t contextByteLimit = SelvaneInput::contextByteLimit;
    static constexpr std::size_t optionByteLimit = SelvaneInput::optionByteLimit;
    static constexpr std::size_t maximumOptions = SelvaneInput::maximumOptions;

    // Throws SelvaneError::invalidModel when the model's description breaks the contract.
    explicit SelvaneManager(std::shared_ptr<platform::ml::MLModel> model);

    SelvaneManager(const SelvaneManager&) = delete;
    SelvaneManager& operator=(const SelvaneManager&) = delete;

    // The result's selectedOption views the chosen string of `options`, which the caller keeps
    // alive as long as it reads it. Throws the platform's CancellationError when the task is
    // cancelled, the encoding's and the output check's SelvaneError, and the model runtime's
    // errors unchanged.
    SelvaneResult score(std::string_view context, const std::vector<std::string>& options);

    // Loads the model through the model hub (downloading it when missing, recovering once from
    // a damaged cache) from `cacheDirectory`, by default "Sonavex/Models" in the Application
    // Support folder. The hub's errors pass through.
    static std::unique_ptr<SelvaneManager> load(
        const std::optional<std::filesystem::path>& cacheDirectory,
        platform::ml::MLComputeUnits computeUnits,
        const DownloadProgressHandler& progressHandler = {});
    // Loads a local compiled model (".mlmodelc") or source package (".mlpackage"), which is
    // compiled first (links in it followed). Throws SelvaneError::invalidModel for a URL that
    // is not a file's or has another extension.
    static std::unique_ptr<SelvaneManager> load(const platform::net::URL& from,
                                                platform::ml::MLComputeUnits computeUnits);

    static std::filesystem::path defaultCacheDirectory();
    // The contract check: exactly the three inputs with their types and shapes, and the two
    // outputs.
    static void validateModel(const platform::ml::MLModelDescription& description);

  private:
    platform::concurrency::ActorExecutor executor_;
    const std::shared_ptr<platform::ml::MLModel> model_;
};

}  // namespace sonavex
