#include "Sonavex/VAD/Fsmn/FsmnVadModels.h"

#include <string>

#include "Sonavex/ModelNamesVadAndEnhancement.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/LocalModelFamily.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

std::exception_ptr missingModelError(const std::string& message) {
    return std::make_exception_ptr(ASRError::processingFailed(message));
}

const LocalModelFamily& family() {
    static const LocalModelFamily shared(
        Repo::fsmnVad, "FSMN-VAD",
        {std::string(ModelNames::FsmnVad::preprocessor), std::string(ModelNames::FsmnVad::scorer)},
        FsmnVadModels::logger(), missingModelError);
    return shared;
}

}  // namespace

const AppLogger& FsmnVadModels::logger() {
    static const AppLogger shared("FsmnVadModels");
    return shared;
}

fs::path FsmnVadModels::modelsRootDirectory() {
    return LocalModelFamily::modelsRootDirectory();
}

fs::path FsmnVadModels::download(bool force, const DownloadProgressHandler& progressHandler) {
    return family().download(force, progressHandler);
}

bool FsmnVadModels::modelsExist(const fs::path& folder) {
    return family().modelsExist(folder);
}

FsmnVadModels FsmnVadModels::load(const fs::path& folder) {
    FsmnVadModels models;
    models.preprocessor =
        loadModel(ModelNames::FsmnVad::preprocessor, folder,
                  LocalModelFamily::runningOn(platform::ml::MLComputeUnits::cpuOnly));
    models.scorer =
        loadModel(ModelNames::FsmnVad::scorer, folder,
                  LocalModelFamily::runningOn(platform::ml::MLComputeUnits::cpuAndNeuralEngine));
    logger().info("Loaded FSMN-VAD models");
    return models;
}

FsmnVadModels FsmnVadModels::downloadAndLoad(const DownloadProgressHandler& progressHandler) {
    return load(download(false, progressHandler));
}

std::shared_ptr<platform::ml::MLModel> FsmnVadModels::loadModel(
    std::string_view name, const fs::path& folder,
    const platform::ml::MLModelConfiguration& configuration) {
    return family().loadModel(name, folder, configuration);
}

}  // namespace sonavex
