/*
 * Loads one folder of streaming models into a bundle that several streams can share. The metadata
 * is read and validated first, so a bad folder fails before any model is loaded, and because the
 * tokenizer needs the tag ids it holds. The encoder is required; the decoder and joint models are
 * optional one by one, and their combination is checked once all have been tried. An error at any
 * step leaves by exception, so a caller never receives a partly filled bundle.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/SharedNemotronMultilingualModels.h"

#include <exception>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronComputeUnitOverride.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualModelLoading.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;

// Compiles the package for this load alone: the compiled copy is removed once the model is in
// memory, so repeated preloads leave nothing behind in the temporary folder.
std::shared_ptr<MLModel> compileAndLoad(const fs::path& package,
                                        const MLModelConfiguration& configuration) {
    const fs::path compiled = MLModel::compileModel(package);
    std::shared_ptr<MLModel> model;
    try {
        model = MLModel::load(compiled, configuration);
    } catch (...) {
        // A failed load must not leave the compiled copy behind either, so it is removed before
        // the error goes on to the caller.
        platform::files::removeItemIfPresent(compiled);
        throw;
    }
    try {
        platform::files::removeItemIfPresent(compiled);
    } catch (const std::exception&) {
        // A copy left in the temporary folder costs disk space only.
    }
    return model;
}

// An optional model: compiled first, else its package compiled; absent without either.
std::shared_ptr<MLModel> loadOptional(const fs::path& folder, const std::string& stem,
                                      const MLModelConfiguration& configuration,
                                      const AppLogger& logger) {
    const std::string compiled = stem + ".mlmodelc";
    const std::string package = stem + ".mlpackage";
    // Only the absence of both files gives null. If the compiled model exists but loading it
    // throws, the error goes to the caller and the package is not tried.
    if (platform::files::fileExists(folder / compiled)) {
        auto model = MLModel::load(folder / compiled, configuration);
        logger.info("Loaded shared " + compiled);
        return model;
    }
    if (platform::files::fileExists(folder / package)) {
        auto model = compileAndLoad(folder / package, configuration);
        logger.info("Compiled + loaded shared " + package);
        return model;
    }
    return nullptr;
}

// Looks for the files in the same order as loadOptional(), but treats the absence of both as an
// error that names them.
std::shared_ptr<MLModel> loadRequired(const fs::path& folder, const std::string& stem,
                                      const MLModelConfiguration& configuration) {
    const std::string compiled = stem + ".mlmodelc";
    const std::string package = stem + ".mlpackage";
    if (platform::files::fileExists(folder / compiled)) {
        return MLModel::load(folder / compiled, configuration);
    }
    if (platform::files::fileExists(folder / package)) {
        return compileAndLoad(folder / package, configuration);
    }
    throw ASRError::processingFailed("Neither " + compiled + " nor " + package + " found in " +
                                     folder.string());
}

}  // namespace

SharedNemotronMultilingualModels SharedNemotronMultilingualModels::preloadShared(
    const fs::path& folder, const std::optional<MLModelConfiguration>& configuration) {
    const AppLogger logger("NemotronMultilingualStreaming");
    SharedNemotronMultilingualModels shared;
    // A reference into the bundle, so each model assigned through it is part of what is returned.
    NemotronMultilingualDecodeModels& models = shared.models;
    shared.mlConfiguration = configuration.value_or(MLModelConfigurationUtils::defaultConfiguration(
        platform::ml::MLComputeUnits::cpuAndNeuralEngine));
    const MLModelConfiguration& units = shared.mlConfiguration;
    logger.info("Preloading shared Nemotron multilingual models from " + folder.string() + "...");

    const fs::path metadata = folder / "metadata.json";
    if (!platform::files::fileExists(metadata)) {
        throw ASRError::processingFailed("metadata.json not found at " + metadata.string() + ".");
    }
    shared.config = NemotronMultilingualStreamingConfig::fromMetadata(metadata);
    shared.config.validateForStreaming();
    logger.info("Loaded multilingual config: " + std::to_string(shared.config.chunkMs) +
                "ms chunks, vocab=" + std::to_string(shared.config.vocabSize) + ", " +
                std::to_string(shared.config.numPrompts) + " prompts");

    models.encoder = loadRequired(folder, "encoder", units);
    // Only a flag is set here. The state carries one stream's progress, so it cannot belong to the
    // shared bundle.
    if (!models.encoder->description().stateDescriptionsByName.empty()) {
        shared.encoderIsStateful = true;
        logger.info(
            "Encoder has MLState \u2014 per-stream state will be allocated on consumer init");
    }
    models.decoder = loadOptional(folder, "decoder", units, logger);
    models.joint = loadOptional(folder, "joint", units, logger);
    // The three fused models are tried in order of preference and at most one is loaded. In a
    // folder that holds them all, only decoder_joint_argmax takes up memory.
    models.decoderJointArgmax = loadOptional(folder, "decoder_joint_argmax", units, logger);
    if (!models.decoderJointArgmax) {
        models.decoderJointNoEncProj =
            loadOptional(folder, "decoder_joint_noencproj", units, logger);
    }
    if (!models.decoderJointArgmax && !models.decoderJointNoEncProj) {
        models.decoderJoint = loadOptional(folder, "decoder_joint", units, logger);
    }
    // These units apply to the batched joint alone; the other models keep the shared
    // configuration.
    const MLModelConfiguration batchedUnits =
        computeUnitOverride("SONAVEX_JOINT_BATCHED_CU", units, logger);
    models.jointNoEncProjBatched =
        loadOptional(folder, "joint_noencproj_batched", batchedUnits, logger);
    if (models.jointNoEncProjBatched) {
        // The width is taken from the model itself; if it gives none, the value already in the
        // bundle stays.
        models.jointNoEncProjBatchedK = batchedJointWidth(*models.jointNoEncProjBatched)
                                            .value_or(models.jointNoEncProjBatchedK);
    }

    // Can be decided only here, when each optional model has either been loaded or found absent.
    if (!models.hasDecodePath()) {
        throw ASRError::processingFailed(
            "No decode path in " + folder.string() +
            ": provide a fused decoder_joint (B1/B3) or both bare decoder.mlmodelc + "
            "joint.mlmodelc.");
    }
    // The batched joint needs both bare models, so one of them is not enough, and a fused model
    // does not make up for the lack.
    if (models.jointNoEncProjBatched && !(models.decoder && models.joint)) {
        throw ASRError::processingFailed(
            "Smart-spec asset joint_noencproj_batched present but bare decoder/joint missing "
            "\u2014 K=4 needs both. Either add them or remove the smart-spec asset.");
    }
    // Not an error: the check above has already made sure of a decode path, so the absence of the
    // bare models is only logged.
    if (!models.jointNoEncProjBatched && !models.decoder && !models.joint) {
        logger.info("Lean B1 ship: bare decoder/joint omitted; using fused decode path only.");
    }
    // Held as const because all the streams use this one object. It takes its language-tag ids
    // from the validated config.
    shared.tokenizer = std::make_shared<const NemotronMultilingualTokenizer>(
        folder / "tokenizer.json", shared.config.langTagTokenIds);
    logger.info("Shared models preload complete \u2014 ready for N consumers");
    return shared;
}

}  // namespace sonavex
