/*
 * Obtains the segmentation and embedding models by one of two routes and times the work. The hub
 * route asks ModelHub for the required names and picks the two models out of the result by file
 * name; the load that takes an optional folder and downloadIfNeeded simply forward to it. The
 * local route hands two given paths straight to the model runtime. Both routes fall back to
 * defaultConfiguration when the caller passes none.
 */
#include "Sonavex/Diarizer/Core/DiarizerModels.h"

#include <chrono>
#include <vector>

#include "Platform/System/Environment.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/ModelNames/ModelNamesDiarization.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/DiarizerError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using platform::time::secondsSince;

}  // namespace

const AppLogger& DiarizerModels::logger() {
    // Built on the first call and shared afterwards; the language makes this initialisation safe
    // when several threads call at once.
    static const AppLogger shared("DiarizerModels");
    return shared;
}

const std::set<std::string>& DiarizerModels::requiredModelNames() {
    return ModelNames::Diarizer::requiredModels();
}

fs::path DiarizerModels::defaultModelsDirectory() {
    return MLModelConfigurationUtils::defaultModelsDirectory(Repo::diarizer);
}

platform::ml::MLModelConfiguration DiarizerModels::defaultConfiguration() {
    const bool continuousIntegration = platform::system::environmentValue("CI").has_value();
    return MLModelConfigurationUtils::defaultConfiguration(
        continuousIntegration ? platform::ml::MLComputeUnits::cpuAndNeuralEngine
                              : platform::ml::MLComputeUnits::all);
}

DiarizerModels DiarizerModels::download(
    const std::optional<fs::path>& to,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const DownloadProgressHandler& progressHandler) {
    const auto start = platform::time::currentClock()->now();
    logger().info("Checking for diarizer models...");
    // The argument of value_or is evaluated first, so the default directory is worked out even
    // when a folder is given.
    const fs::path folder = to.value_or(defaultModelsDirectory());
    const auto chosen = configuration.value_or(defaultConfiguration());
    const auto& names = requiredModelNames();
    // Only the parent is passed on: "/a/custom" gives "/a". A trailing separator changes that,
    // since the parent of "/a/custom/" is "/a/custom". Of the configuration, just the compute
    // units reach the hub.
    auto loaded =
        ModelHub::loadModels(Repo::diarizer, {names.begin(), names.end()}, folder.parent_path(),
                             chosen.computeUnits, std::nullopt, DownloadConfig{}, progressHandler);
    const auto segmentation = loaded.find(std::string(ModelNames::Diarizer::segmentationFile));
    const auto embedding = loaded.find(std::string(ModelNames::Diarizer::embeddingFile));
    // Both iterators must be checked before they are dereferenced below.
    if (segmentation == loaded.end() || embedding == loaded.end()) {
        throw DiarizerError::modelDownloadFailed();
    }
    return {segmentation->second, embedding->second, secondsSince(start)};
}

DiarizerModels DiarizerModels::load(
    const std::optional<fs::path>& from,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const DownloadProgressHandler& progressHandler) {
    return download(from, configuration, progressHandler);
}

DiarizerModels DiarizerModels::downloadIfNeeded(
    const std::optional<fs::path>& to,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const DownloadProgressHandler& progressHandler) {
    return download(to, configuration, progressHandler);
}

DiarizerModels DiarizerModels::load(
    const fs::path& localSegmentationModel, const fs::path& localEmbeddingModel,
    const std::optional<platform::ml::MLModelConfiguration>& configuration) {
    logger().info("Loading predownloaded models");
    const auto chosen = configuration.value_or(defaultConfiguration());
    const auto start = platform::time::currentClock()->now();
    // The models load one after the other; if the second load throws, the first model's handle is
    // released with the stack frame.
    auto segmentation = platform::ml::MLModel::load(localSegmentationModel, chosen);
    auto embedding = platform::ml::MLModel::load(localEmbeddingModel, chosen);
    return {std::move(segmentation), std::move(embedding), secondsSince(start)};
}

}  // namespace sonavex
