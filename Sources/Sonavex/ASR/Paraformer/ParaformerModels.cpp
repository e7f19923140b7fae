#include "Sonavex/ASR/Paraformer/ParaformerModels.h"

#include <array>

#include "Sonavex/ModelNamesRecognizers.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace {

using platform::ml::MLComputeUnits;

constexpr std::string_view family = "Paraformer";

std::array<BundleModel, 4> bundleModels(ParaformerPrecision precision) {
    return {{{ModelNames::ParaformerZh::preprocessor, MLComputeUnits::cpuOnly},
             {encoderBaseName(precision), MLComputeUnits::cpuAndNeuralEngine},
             {ModelNames::ParaformerZh::cifAlphas, MLComputeUnits::cpuAndNeuralEngine},
             {decoderBaseName(precision), MLComputeUnits::cpuAndNeuralEngine}}};
}

}  // namespace

const AppLogger& ParaformerModels::logger() {
    static const AppLogger shared("ParaformerModels");
    return shared;
}

std::filesystem::path ParaformerModels::modelsFolder() {
    return MLModelConfigurationUtils::defaultModelsDirectory(Repo::paraformerLargeZh);
}

std::set<std::string> ParaformerModels::requiredFiles(ParaformerPrecision precision) {
    return RecognizerBundle::requiredFiles(bundleModels(precision));
}

ParaformerModels ParaformerModels::load(const std::filesystem::path& folder,
                                        ParaformerPrecision precision) {
    auto bundle = RecognizerBundle::load(family, bundleModels(precision), folder);
    ParaformerModels models{bundle.models[0], bundle.models[1], bundle.models[2], bundle.models[3],
                            std::move(bundle.vocabulary)};
    logger().info("Loaded Paraformer (encoder/decoder: " + std::string(toString(precision)) +
                  ", vocab: " + std::to_string(models.vocabulary.size()) + ")");
    return models;
}

std::filesystem::path ParaformerModels::download(ParaformerPrecision precision, bool force,
                                                 const DownloadProgressHandler& progressHandler) {
    return ModelBundleDownload::ensure(Repo::paraformerLargeZh, requiredFiles(precision),
                                       std::nullopt, force, progressHandler, logger(),
                                       RecognizerBundle::downloadNotes(family));
}

bool ParaformerModels::modelsExist(const std::filesystem::path& folder,
                                   ParaformerPrecision precision) {
    return ModelBundleDownload::isComplete(folder, requiredFiles(precision));
}

ParaformerModels ParaformerModels::downloadAndLoad(ParaformerPrecision precision,
                                                   const DownloadProgressHandler& progressHandler) {
    const auto folder = modelsFolder();
    return ModelHub::loadWithRecovery(Repo::paraformerLargeZh, folder.parent_path(),
                                      requiredFiles(precision), std::nullopt, DownloadConfig{},
                                      progressHandler, [&] { return load(folder, precision); });
}

}  // namespace sonavex
