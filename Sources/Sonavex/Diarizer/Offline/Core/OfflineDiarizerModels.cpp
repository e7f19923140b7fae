/*
 * Loads the models for offline diarization, plus the PLDA psi values, into one bundle. load()
 * hands ModelHub a callback that builds the bundle from the compiled files, so the hub can run it
 * again after recovering a damaged cache. Any missing model makes the callback throw instead of
 * returning a partial bundle. The elapsed time is stored in the bundle and later appears in the
 * pipeline timings.
 */
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerModels.h"

#include <chrono>
#include <string>

#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/Clock.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Core/PLDAPsiReader.h"
#include "Sonavex/ModelNames/ModelNamesDiarization.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using platform::ml::MLComputeUnits;
namespace names = ModelNames::OfflineDiarizer;

constexpr const char* offlineVariant = "offline";

// Treats an absent entry and a null pointer alike. The lookup uses the file name, while the error
// carries the model name.
std::shared_ptr<platform::ml::MLModel> required(const ModelHub::ModelDictionary& loaded,
                                                std::string_view file, std::string_view model) {
    const auto found = loaded.find(std::string(file));
    if (found == loaded.end() || !found->second) {
        throw OfflineDiarizationError::modelNotLoaded(std::string(model));
    }
    return found->second;
}

std::string unitsName(MLComputeUnits units) {
    return "." + std::string(toString(units));
}

}  // namespace

const AppLogger& OfflineDiarizerModels::logger() {
    // Built on the first call and shared afterwards; the language makes this initialisation
    // thread-safe.
    static const AppLogger shared("OfflineDiarizerModels");
    return shared;
}

fs::path OfflineDiarizerModels::defaultModelsDirectory() {
    return MLModelConfigurationUtils::defaultModelsDirectory();
}

OfflineDiarizerModels OfflineDiarizerModels::load(
    const std::optional<fs::path>& from,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const DownloadProgressHandler& progressHandler, const RecoveryNotes& notes) {
    const fs::path directory = from.value_or(defaultModelsDirectory());
    logger().info("Loading offline diarization models from " + directory.string());
    const auto clock = platform::time::currentClock();
    // Started before the hub is called, so the reported duration also includes any download and
    // recovery, not just compilation.
    const auto start = clock->now();
    // Only the compute units of the given configuration are used here; without one, all units are
    // allowed.
    const MLComputeUnits units = configuration ? configuration->computeUnits : MLComputeUnits::all;
    const fs::path folder = directory / folderName(Repo::diarizer);

    // The callback can run a second time after a recovery, so it builds a fresh bundle on each run
    // and keeps nothing from a failed one.
    auto models = ModelHub::loadWithRecovery(
        Repo::diarizer, directory, names::requiredModels(), offlineVariant, DownloadConfig{},
        progressHandler,
        [&] {
            const auto first = ModelHub::loadCompiledModels(
                folder,
                {std::string(names::segmentationFile), std::string(names::embeddingFile),
                 std::string(names::pldaRhoFile)},
                units, progressHandler);
            OfflineDiarizerModels loaded;
            loaded.segmentationModel =
                required(first, names::segmentationFile, names::segmentation);
            loaded.embeddingModel = required(first, names::embeddingFile, names::embedding);
            loaded.pldaRhoModel = required(first, names::pldaRhoFile, names::pldaRho);
            // A separate call because loadCompiledModels takes one compute unit setting for all
            // its files. This model stays on the CPU whatever the caller configured.
            const auto second = ModelHub::loadCompiledModels(
                folder, {std::string(names::fbankFile)}, MLComputeUnits::cpuOnly, progressHandler);
            loaded.fbankModel = required(second, names::fbankFile, names::fbank);
            // Read from the models directory, not the repository folder. Inside the callback, an
            // error here reaches the hub just like a failed model load.
            loaded.pldaPsi = readPLDAPsi(directory);
            return loaded;
        },
        notes);
    models.compilationDuration = std::chrono::duration<double>(clock->now() - start).count();
    logger().info("Offline diarization models ready (compile: " +
                  platform::text::fixedDecimal(models.compilationDuration, 3) +
                  "s, computeUnits: segmentation/embedding/plda=" + unitsName(units) +
                  ", fbank=" + unitsName(MLComputeUnits::cpuOnly) + ")");
    return models;
}

}  // namespace sonavex
