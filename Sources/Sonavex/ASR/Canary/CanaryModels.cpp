#include "Sonavex/ASR/Canary/CanaryModels.h"

#include <string>

#include "Sonavex/ASR/Shared/RecognizerBundle.h"
#include "Sonavex/ModelNamesRecognizers.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"
#include "Sonavex/Shared/ModelBundleDownload.h"

namespace sonavex {

namespace {

using platform::ml::MLComputeUnits;
constexpr std::string_view family = "Canary";

platform::ml::MLModelConfiguration runningOn(MLComputeUnits units) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    return configuration;
}

}  // namespace

const AppLogger& CanaryModels::logger() {
    static const AppLogger shared("CanaryModels");
    return shared;
}

std::filesystem::path CanaryModels::modelsFolder() {
    return MLModelConfigurationUtils::defaultModelsDirectory(Repo::canary1bV2);
}

std::filesystem::path CanaryModels::download(CanaryPrecision precision, bool force,
                                             const DownloadProgressHandler& progressHandler) {
    const std::string raw(toString(precision));
    return ModelBundleDownload::ensure(
        Repo::canary1bV2, ModelNames::Canary::requiredModels(precision), raw, force,
        progressHandler, logger(),
        {"Canary models already present at: ",
         "Downloading Canary models (" + raw + ") from HuggingFace...",
         "Successfully downloaded Canary models"});
}

CanaryModels CanaryModels::load(const std::filesystem::path& folder, CanaryPrecision precision) {
    const auto precise = runningOn(computeUnits(precision));
    CanaryModels models;
    models.preprocessor = RecognizerBundle::loadModel(family, ModelNames::Canary::preprocessor,
                                                      folder, runningOn(MLComputeUnits::cpuOnly));
    models.encoder =
        RecognizerBundle::loadModel(family, encoderBaseName(precision), folder, precise);
    models.decoder =
        RecognizerBundle::loadModel(family, decoderBaseName(precision), folder, precise);
    models.projection = RecognizerBundle::loadModel(family, ModelNames::Canary::projection, folder,
                                                    runningOn(MLComputeUnits::cpuAndNeuralEngine));
    models.tokenizer =
        std::make_shared<const Tokenizer>(folder / ModelNames::Canary::vocabularyFile);
    logger().info("Loaded Canary (encoder/decoder: " + std::string(toString(precision)) + ")");
    return models;
}

CanaryModels CanaryModels::downloadAndLoad(CanaryPrecision precision,
                                           const DownloadProgressHandler& progressHandler) {
    return load(download(precision, false, progressHandler), precision);
}

bool CanaryModels::modelsExist(const std::filesystem::path& folder, CanaryPrecision precision) {
    return ModelBundleDownload::isComplete(folder, ModelNames::Canary::requiredModels(precision));
}

}  // namespace sonavex
