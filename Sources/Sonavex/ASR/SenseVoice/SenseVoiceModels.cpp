/*
 * Describes the model set of a precision as a ModelBundle and leaves folder, download,
 * completeness check and loading to it. The bundle is built anew from the precision on each call,
 * so nothing but the logger is kept here. The required files and the loading step draw on the same
 * model list, which keeps them in agreement.
 */
#include "Sonavex/ASR/SenseVoice/SenseVoiceModels.h"

#include <array>

#include "Sonavex/ModelNames/ModelNamesRecognizers.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/ModelBundle.h"

namespace sonavex {

namespace {

// The order matters: load takes element 0 as the preprocessor and element 1 as the encoder.
std::array<BundleModel, 2> bundleModels(SenseVoiceEncoderPrecision precision) {
    return {{{ModelNames::SenseVoice::preprocessor, platform::ml::MLComputeUnits::cpuOnly},
             {encoderBaseName(precision), encoderComputeUnits(precision)}}};
}

ModelBundle bundle(SenseVoiceEncoderPrecision precision) {
    return {Repo::senseVoiceSmall,
            "SenseVoice",
            SenseVoiceModels::requiredFiles(precision),
            std::string(toString(precision)),
            BundleNotes::of("SenseVoice"),
            SenseVoiceModels::logger()};
}

}  // namespace

const AppLogger& SenseVoiceModels::logger() {
    static const AppLogger shared("SenseVoiceModels");
    return shared;
}

std::filesystem::path SenseVoiceModels::modelsFolder() {
    // One folder serves every precision, so fp16 is named only because a bundle needs one.
    return bundle(SenseVoiceEncoderPrecision::fp16).folder();
}

std::set<std::string> SenseVoiceModels::requiredFiles(SenseVoiceEncoderPrecision precision) {
    auto files = ModelBundle::compiledNames(bundleModels(precision));
    files.emplace(pieceVocabularyFile);
    return files;
}

SenseVoiceModels SenseVoiceModels::load(const std::filesystem::path& folder,
                                        SenseVoiceEncoderPrecision precision) {
    const auto loaded = bundle(precision).loadModels(bundleModels(precision), folder);
    // The vocabulary is read last. If that throws, the models already loaded are released and
    // nothing is logged as loaded.
    SenseVoiceModels models{loaded[0], loaded[1], readPieceVocabulary(folder)};
    logger().info("Loaded SenseVoice (encoder: " + std::string(toString(precision)) +
                  ", vocab: " + std::to_string(models.vocabulary.size()) + ")");
    return models;
}

std::filesystem::path SenseVoiceModels::download(SenseVoiceEncoderPrecision precision, bool force,
                                                 const DownloadProgressHandler& progressHandler) {
    return bundle(precision).download(force, progressHandler);
}

bool SenseVoiceModels::modelsExist(const std::filesystem::path& folder,
                                   SenseVoiceEncoderPrecision precision) {
    return bundle(precision).isComplete(folder);
}

SenseVoiceModels SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                                   const DownloadProgressHandler& progressHandler) {
    // The bundle supplies the folder and runs this callback to load from it, so load has to report
    // failure by throwing.
    return bundle(precision).loadWithRecovery(
        progressHandler,
        [&](const std::filesystem::path& folder) { return load(folder, precision); });
}

}  // namespace sonavex
