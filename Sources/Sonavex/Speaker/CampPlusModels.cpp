/*
 * Fetches and loads the two CAM++ models through one shared ModelBundle, which holds the
 * repository, the required files and the log notes. Because download, modelsExist and
 * downloadAndLoad all ask that bundle, they agree on what a complete folder is. load is the step
 * the recovery calls with a folder, and it also works alone on a folder already filled.
 */
#include "Sonavex/Speaker/CampPlusModels.h"

#include <string>

#include "Sonavex/ModelNames/ModelNamesDiarization.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/ModelBundle.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using platform::ml::MLComputeUnits;
namespace names = ModelNames::CampPlus;

// Built on first use, which the language makes thread-safe for a local static, and shared by all
// later calls.
const ModelBundle& bundle() {
    static const ModelBundle shared = [] {
        auto notes = BundleNotes::of("CAM++");
        notes.downloaded.reset();
        // The names and compute units appear again in load, so a change to one belongs in both.
        const BundleModel models[] = {{names::preprocessor, MLComputeUnits::cpuOnly},
                                      {names::model, MLComputeUnits::cpuAndGPU}};
        return ModelBundle(Repo::campPlus, "CAM++", ModelBundle::compiledNames(models),
                           std::nullopt, std::move(notes), CampPlusModels::logger());
    }();
    return shared;
}

}  // namespace

const AppLogger& CampPlusModels::logger() {
    static const AppLogger shared("CampPlusModels");
    return shared;
}

fs::path CampPlusModels::download(bool force, const DownloadProgressHandler& progressHandler) {
    return bundle().download(force, progressHandler);
}

bool CampPlusModels::modelsExist(const fs::path& folder) {
    return bundle().isComplete(folder);
}

CampPlusModels CampPlusModels::load(const fs::path& folder) {
    CampPlusModels models;
    models.preprocessor = bundle().loadModel(names::preprocessor, folder, MLComputeUnits::cpuOnly);
    models.model = bundle().loadModel(names::model, folder, MLComputeUnits::cpuAndGPU);
    logger().info("Loaded CAM++ speaker-embedding models");
    return models;
}

CampPlusModels CampPlusModels::downloadAndLoad(const DownloadProgressHandler& progressHandler) {
    // May run a second time after a failed load, so load starts from the folder alone and keeps
    // nothing between attempts.
    return bundle().loadWithRecovery(progressHandler,
                                     [](const fs::path& folder) { return load(folder); });
}

}  // namespace sonavex
