/*
 * Ties the detector's two models to one shared bundle, which does the downloading, completeness
 * check and loading. The static methods pass their work to it, and downloadAndLoad() hands load()
 * back to it as the step to run once a folder is ready.
 */
#include "Sonavex/VAD/Fsmn/FsmnVadModels.h"

#include <string>

#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/ModelBundle.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using platform::ml::MLComputeUnits;
namespace names = ModelNames::FsmnVad;

// Built on first use and then shared; C++ makes this initialization happen once even when threads
// race to it.
const ModelBundle& bundle() {
    static const ModelBundle shared = [] {
        auto notes = BundleNotes::of("FSMN-VAD");
        notes.downloaded.reset();
        // The compute units are written again in load(), so a change to either model's units
        // belongs in both places.
        const BundleModel models[] = {{names::preprocessor, MLComputeUnits::cpuOnly},
                                      {names::scorer, MLComputeUnits::cpuAndNeuralEngine}};
        return ModelBundle(Repo::fsmnVad, "FSMN-VAD", ModelBundle::compiledNames(models),
                           std::nullopt, std::move(notes), FsmnVadModels::logger());
    }();
    return shared;
}

}  // namespace

const AppLogger& FsmnVadModels::logger() {
    static const AppLogger shared("FsmnVadModels");
    return shared;
}

fs::path FsmnVadModels::modelsRootDirectory() {
    return ModelBundle::modelsRootDirectory();
}

fs::path FsmnVadModels::download(bool force, const DownloadProgressHandler& progressHandler) {
    return bundle().download(force, progressHandler);
}

bool FsmnVadModels::modelsExist(const fs::path& folder) {
    return bundle().isComplete(folder);
}

FsmnVadModels FsmnVadModels::load(const fs::path& folder) {
    // If either load throws, the partly filled value is discarded, so a caller gets both models or
    // an exception.
    FsmnVadModels models;
    models.preprocessor = bundle().loadModel(names::preprocessor, folder, MLComputeUnits::cpuOnly);
    models.scorer = bundle().loadModel(names::scorer, folder, MLComputeUnits::cpuAndNeuralEngine);
    logger().info("Loaded FSMN-VAD models");
    return models;
}

FsmnVadModels FsmnVadModels::downloadAndLoad(const DownloadProgressHandler& progressHandler) {
    // Recovery can run this loader twice; each run starts from a new FsmnVadModels, so nothing
    // carries over from a failed attempt.
    return bundle().loadWithRecovery(progressHandler,
                                     [](const fs::path& folder) { return load(folder); });
}

}  // namespace sonavex
