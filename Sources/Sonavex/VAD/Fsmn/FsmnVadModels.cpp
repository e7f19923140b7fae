#include "Sonavex/VAD/Fsmn/FsmnVadModels.h"

#include <string>
#include <system_error>

#include "Sonavex/ASR/Parakeet/ASRError.h"
#include "Sonavex/ModelNamesVadAndEnhancement.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/CompiledModelLoading.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

platform::ml::MLModelConfiguration runningOn(platform::ml::MLComputeUnits units) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    return configuration;
}

}  // namespace

const AppLogger& FsmnVadModels::logger() {
    static const AppLogger shared("FsmnVadModels");
    return shared;
}

fs::path FsmnVadModels::modelsRootDirectory() {
    return MLModelConfigurationUtils::defaultModelsDirectory();
}

fs::path FsmnVadModels::download(bool force, const DownloadProgressHandler& progressHandler) {
    const fs::path root = modelsRootDirectory();
    const fs::path folder = root / std::string(folderName(Repo::fsmnVad));
    if (force) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    } else if (modelsExist(folder)) {
        logger().info("FSMN-VAD models already present at: " + folder.string());
        return folder;
    }
    logger().info("Downloading FSMN-VAD models from HuggingFace...");
    ModelHub::download(Repo::fsmnVad, root, std::nullopt, {}, DownloadConfig{}, progressHandler);
    return folder;
}

bool FsmnVadModels::modelsExist(const fs::path& folder) {
    return fs::exists(folder / ModelNames::FsmnVad::preprocessorFile) &&
           fs::exists(folder / ModelNames::FsmnVad::scorerFile);
}

FsmnVadModels FsmnVadModels::load(const fs::path& folder) {
    FsmnVadModels models;
    models.preprocessor = loadModel(ModelNames::FsmnVad::preprocessor, folder,
                                    runningOn(platform::ml::MLComputeUnits::cpuOnly));
    models.scorer = loadModel(ModelNames::FsmnVad::scorer, folder,
                              runningOn(platform::ml::MLComputeUnits::cpuAndNeuralEngine));
    logger().info("Loaded FSMN-VAD models");
    return models;
}

FsmnVadModels FsmnVadModels::downloadAndLoad(const DownloadProgressHandler& progressHandler) {
    return load(download(false, progressHandler));
}

std::shared_ptr<platform::ml::MLModel> FsmnVadModels::loadModel(
    std::string_view name, const fs::path& folder,
    const platform::ml::MLModelConfiguration& configuration) {
    const fs::path compiled = folder / (std::string(name) + ".mlmodelc");
    if (fs::exists(compiled)) {
        return platform::ml::MLModel::load(compiled, configuration);
    }
    const fs::path package = folder / (std::string(name) + ".mlpackage");
    if (!fs::exists(package)) {
        throw ASRError::processingFailed("FSMN-VAD model not found: " + std::string(name));
    }
    return compileAndLoad(package, configuration);
}

}  // namespace sonavex
