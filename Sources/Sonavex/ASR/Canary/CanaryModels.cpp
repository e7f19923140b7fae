/*
 * Describes the Canary download as a ModelBundle and builds the loaded model set from it. The
 * folder lookup, download, completeness check and load all go through the same bundle helper, so
 * they agree on repository, required files and variant. The precision picks the encoder and
 * decoder; the preprocessor, projection and vocabulary are the same for all precisions.
 */
#include "Sonavex/ASR/Canary/CanaryModels.h"

#include <string>

#include "Sonavex/ModelNames/ModelNamesRecognizers.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/ModelBundle.h"

namespace sonavex {

namespace {

using platform::ml::MLComputeUnits;

// The precision's raw value serves both as the variant and in the download message; repository and
// display name do not depend on it.
ModelBundle bundle(CanaryPrecision precision) {
    const std::string raw(toString(precision));
    auto notes = BundleNotes::of("Canary");
    notes.downloading = "Downloading Canary models (" + raw + ") from HuggingFace...";
    return {Repo::canary1bV2,
            "Canary",
            ModelNames::Canary::requiredModels(precision),
            raw,
            std::move(notes),
            CanaryModels::logger()};
}

}  // namespace

const AppLogger& CanaryModels::logger() {
    static const AppLogger shared("CanaryModels");
    return shared;
}

// The precision is needed just to build a bundle. Any would do as long as the folder depends on
// the repository alone, which bundle keeps the same for all of them.
std::filesystem::path CanaryModels::modelsFolder() {
    return bundle(CanaryPrecision::fp16).folder();
}

std::filesystem::path CanaryModels::download(CanaryPrecision precision, bool force,
                                             const DownloadProgressHandler& progressHandler) {
    return bundle(precision).download(force, progressHandler);
}

// Models are collected in a local value, so a failure part way throws and the caller never sees a
// half-filled set.
CanaryModels CanaryModels::load(const std::filesystem::path& folder, CanaryPrecision precision) {
    const auto files = bundle(precision);
    CanaryModels models;
    models.preprocessor =
        files.loadModel(ModelNames::Canary::preprocessor, folder, MLComputeUnits::cpuOnly);
    // Encoder and decoder follow the precision's compute units: with int8 both stay on the CPU,
    // while the projection below still asks for the Neural Engine.
    models.encoder = files.loadModel(encoderBaseName(precision), folder, computeUnits(precision));
    models.decoder = files.loadModel(decoderBaseName(precision), folder, computeUnits(precision));
    models.projection =
        files.loadModel(ModelNames::Canary::projection, folder, MLComputeUnits::cpuAndNeuralEngine);
    models.tokenizer =
        std::make_shared<const Tokenizer>(folder / ModelNames::Canary::vocabularyFile);
    logger().info("Loaded Canary (encoder/decoder: " + std::string(toString(precision)) + ")");
    return models;
}

// The loading step is handed over as a callback because it may run twice, the second time after a
// fresh download. It must therefore depend on nothing but the folder and the precision.
CanaryModels CanaryModels::downloadAndLoad(CanaryPrecision precision,
                                           const DownloadProgressHandler& progressHandler) {
    return bundle(precision).loadWithRecovery(
        progressHandler,
        [&](const std::filesystem::path& folder) { return load(folder, precision); });
}

bool CanaryModels::modelsExist(const std::filesystem::path& folder, CanaryPrecision precision) {
    return bundle(precision).isComplete(folder);
}

}  // namespace sonavex
