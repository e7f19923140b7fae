#include "Sonavex/ASR/SenseVoice/SenseVoiceModels.h"

#include <array>

#include "Sonavex/ModelNamesRecognizers.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace {

constexpr std::string_view family = "SenseVoice";

std::array<BundleModel, 2> bundleModels(SenseVoiceEncoderPrecision precision) {
    return {{{ModelNames::SenseVoice::preprocessor, platform::ml::MLComputeUnits::cpuOnly},
             {encoderBaseName(precision), encoderComputeUnits(precision)}}};
}

std::optional<std::string> variant(SenseVoiceEncoderPrecision precision) {
    return std::string(toString(precision));
}

}  // namespace

const AppLogger& SenseVoiceModels::logger() {
    static const AppLogger shared("SenseVoiceModels");
    return shared;
}

std::filesystem::path SenseVoiceModels::modelsFolder() {
    return MLModelConfigurationUtils::defaultModelsDirectory(Repo::senseVoiceSmall);
}

std::set<std::string> SenseVoiceModels::requiredFiles(SenseVoiceEncoderPrecision precision) {
    return RecognizerBundle::requiredFiles(bundleModels(precision));
}

SenseVoiceModels SenseVoiceModels::load(const std::filesystem::path& folder,
                                        SenseVoiceEncoderPrecision precision) {
    auto bundle = RecognizerBundle::load(family, bundleModels(precision), folder);
    SenseVoiceModels models{bundle.models[0], bundle.models[1], std::move(bundle.vocabulary)};
    logger().info("Loaded SenseVoice (encoder: " + std::string(toString(precision)) +
                  ", vocab: " + std::to_string(models.vocabulary.size()) + ")");
    return models;
}

std::filesystem::path SenseVoiceModels::download(SenseVoiceEncoderPrecision precision, bool force,
                                                 const DownloadProgressHandler& progressHandler) {
    return ModelBundleDownload::ensure(Repo::senseVoiceSmall, requiredFiles(precision),
                                       variant(precision), force, progressHandler, logger(),
                                       RecognizerBundle::downloadNotes(family));
}

bool SenseVoiceModels::modelsExist(const std::filesystem::path& folder,
                                   SenseVoiceEncoderPrecision precision) {
    return ModelBundleDownload::isComplete(folder, requiredFiles(precision));
}

SenseVoiceModels SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                                   const DownloadProgressHandler& progressHandler) {
    const auto folder = modelsFolder();
    return ModelHub::loadWithRecovery(
        Repo::senseVoiceSmall, folder.parent_path(), requiredFiles(precision), variant(precision),
        DownloadConfig{}, progressHandler, [&] { return load(folder, precision); });
}

}  // namespace sonavex
