/*
 * Describes which files the recognizer needs and delegates fetching, checking and loading them to
 * a shared bundle type. The precision selects the encoder and decoder files, while preprocessor,
 * alpha model and vocabulary are the same for both. Every operation builds a fresh bundle from the
 * precision, so no state is kept here apart from the logger. Loading with download passes the
 * plain folder load as a callback.
 */
#include "Sonavex/ASR/Paraformer/ParaformerModels.h"

#include <array>

#include "Sonavex/ModelNames/ModelNamesRecognizers.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/ModelBundle.h"

namespace sonavex {

namespace {

using platform::ml::MLComputeUnits;

// The order is a contract with load, which picks the loaded models by position: preprocessor,
// encoder, alphas, decoder. Reordering here without changing load would swap models silently.
std::array<BundleModel, 4> bundleModels(ParaformerPrecision precision) {
    return {{{ModelNames::ParaformerZh::preprocessor, MLComputeUnits::cpuOnly},
             {encoderBaseName(precision), MLComputeUnits::cpuAndNeuralEngine},
             {ModelNames::ParaformerZh::cifAlphas, MLComputeUnits::cpuAndNeuralEngine},
             {decoderBaseName(precision), MLComputeUnits::cpuAndNeuralEngine}}};
}

// No variant: the hub fetches both precisions.
ModelBundle bundle(ParaformerPrecision precision) {
    return {Repo::paraformerLargeZh,
            "Paraformer",
            ParaformerModels::requiredFiles(precision),
            std::nullopt,
            BundleNotes::of("Paraformer"),
            ParaformerModels::logger()};
}

}  // namespace

const AppLogger& ParaformerModels::logger() {
    static const AppLogger shared("ParaformerModels");
    return shared;
}

// The precision changes only a bundle's required files, not its repo or variant, so fp16 merely
// fills the argument.
std::filesystem::path ParaformerModels::modelsFolder() {
    return bundle(ParaformerPrecision::fp16).folder();
}

std::set<std::string> ParaformerModels::requiredFiles(ParaformerPrecision precision) {
    auto files = ModelBundle::compiledNames(bundleModels(precision));
    // The vocabulary is not a compiled model, so it is missing from the names above and has to be
    // added separately.
    files.emplace(pieceVocabularyFile);
    return files;
}

ParaformerModels ParaformerModels::load(const std::filesystem::path& folder,
                                        ParaformerPrecision precision) {
    const auto loaded = bundle(precision).loadModels(bundleModels(precision), folder);
    // The vocabulary comes from the same folder as the models, which keeps the decoder's ids and
    // their pieces together.
    ParaformerModels models{loaded[0], loaded[1], loaded[2], loaded[3],
                            readPieceVocabulary(folder)};
    logger().info("Loaded Paraformer (encoder/decoder: " + std::string(toString(precision)) +
                  ", vocab: " + std::to_string(models.vocabulary.size()) + ")");
    return models;
}

std::filesystem::path ParaformerModels::download(ParaformerPrecision precision, bool force,
                                                 const DownloadProgressHandler& progressHandler) {
    return bundle(precision).download(force, progressHandler);
}

bool ParaformerModels::modelsExist(const std::filesystem::path& folder,
                                   ParaformerPrecision precision) {
    return bundle(precision).isComplete(folder);
}

ParaformerModels ParaformerModels::downloadAndLoad(ParaformerPrecision precision,
                                                   const DownloadProgressHandler& progressHandler) {
    return bundle(precision).loadWithRecovery(
        progressHandler,
        [&](const std::filesystem::path& folder) { return load(folder, precision); });
}

}  // namespace sonavex
