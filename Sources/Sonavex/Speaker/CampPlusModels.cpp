#include "Sonavex/Speaker/CampPlusModels.h"

#include <string>

#include "Sonavex/ModelNamesDiarization.h"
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
        Repo::campPlus, "CAM++",
        {std::string(ModelNames::CampPlus::preprocessor), std::string(ModelNames::CampPlus::model)},
        CampPlusModels::logger(), missingModelError);
    return shared;
}

}  // namespace

const AppLogger& CampPlusModels::logger() {
    static const AppLogger shared("CampPlusModels");
    return shared;
}

fs::path CampPlusModels::download(bool force, const DownloadProgressHandler& progressHandler) {
    return family().download(force, progressHandler);
}

bool CampPlusModels::modelsExist(const fs::path& folder) {
    return family().modelsExist(folder);
}

CampPlusModels CampPlusModels::load(const fs::path& folder) {
    CampPlusModels models;
    models.preprocessor =
        family().loadModel(ModelNames::CampPlus::preprocessor, folder,
                           LocalModelFamily::runningOn(platform::ml::MLComputeUnits::cpuOnly));
    models.model =
        family().loadModel(ModelNames::CampPlus::model, folder,
                           LocalModelFamily::runningOn(platform::ml::MLComputeUnits::cpuAndGPU));
    logger().info("Loaded CAM++ speaker-embedding models");
    return models;
}

CampPlusModels CampPlusModels::downloadAndLoad(const DownloadProgressHandler& progressHandler) {
    return load(download(false, progressHandler));
}

}  // namespace sonavex
