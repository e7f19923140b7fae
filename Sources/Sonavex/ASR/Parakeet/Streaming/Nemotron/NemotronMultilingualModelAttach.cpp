/*
 * Fills a recognizer's decode state with models and everything that depends on them. Either a
 * variant folder is loaded or a shared set is attached; both adopt the configuration first,
 * because the front ends are sized from it. The logits decoder may then be added, after which the
 * options and step buffers are prepared, and the warm-up runs last on the finished context. Later
 * steps read what earlier ones wrote into the state, so the order matters.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualModelAttach.h"

#include <memory>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronModelBundleLocator.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualModelLoading.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualWarmup.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex::NemotronMultilingualModelAttach {

namespace {

namespace fs = std::filesystem;

// Blank and prompt ids are checked to fit 32 bits before a configuration is taken
// (validateForStreaming).
std::int32_t toInt32(std::int64_t value) {
    return static_cast<std::int32_t>(value);
}

// Takes a configuration for streaming: its blank as the last token and its default prompt.
void adoptConfig(NemotronMultilingualDecodeState& decoding,
                 const NemotronMultilingualStreamingConfig& config) {
    // Validation comes before the first write, so a refused configuration leaves the state
    // untouched, and the narrowing below relies on it.
    config.validateForStreaming();
    decoding.config = config;
    decoding.stream.lastToken = toInt32(config.blankIdx);
    decoding.promptId = toInt32(config.defaultPromptId);
}

// Both extractors need the adopted configuration's feature count, so this runs after adoptConfig.
void makeFrontEnds(NemotronMultilingualDecodeState& decoding) {
    decoding.melExtractor.emplace(static_cast<int>(decoding.config.melFeatures));
    decoding.prefetchMelExtractor.emplace(static_cast<int>(decoding.config.melFeatures));
}

}  // namespace

// The configuration, prompt, language, bias and callback stay as they are; only what depends on
// the models goes.
void dropModels(NemotronMultilingualDecodeState& decoding) {
    decoding.melExtractor.reset();
    decoding.prefetchMelExtractor.reset();
    // Clears models, options and step buffers together, so no options outlive the models they were
    // made for.
    decoding.context = {};
    decoding.tokenizer.reset();
    decoding.stream.encoderState.reset();
}

void loadVariantFolder(NemotronMultilingualDecodeState& decoding, const fs::path& folder,
                       const platform::ml::MLModelConfiguration& configuration,
                       const AppLogger& logger) {
    const fs::path metadata = folder / "metadata.json";
    if (!platform::files::fileExists(metadata)) {
        throw ASRError::processingFailed(
            "metadata.json not found at " + metadata.string() +
            ". The multilingual variant requires it for prompt_dictionary and "
            "lang_tag_token_ids.");
    }
    // From here on the state changes step by step. If the models or tokenizer fail to load, the
    // new configuration and front ends remain until the caller runs dropModels.
    adoptConfig(decoding, NemotronMultilingualStreamingConfig::fromMetadata(metadata));
    const auto& config = decoding.config;
    logger.info("Loaded multilingual config: " + std::to_string(config.chunkMs) +
                "ms chunks, vocab=" + std::to_string(config.vocabSize) + ", " +
                std::to_string(config.numPrompts) +
                " prompts, default=" + std::to_string(config.defaultPromptId));
    makeFrontEnds(decoding);
    decoding.context.models = loadMultilingualDecodeModels(folder, configuration, logger);
    decoding.tokenizer = std::make_shared<const NemotronMultilingualTokenizer>(
        folder / "tokenizer.json", config.langTagTokenIds);
}

void attachSharedModels(NemotronMultilingualDecodeState& decoding,
                        const SharedNemotronMultilingualModels& shared) {
    // Checked before anything is written, so an unusable set does not disturb the current state.
    if (!shared.models.encoder || !shared.tokenizer) {
        throw ASRError::notInitialized();
    }
    adoptConfig(decoding, shared.config);
    makeFrontEnds(decoding);
    // Copying the struct copies shared pointers, so recognizers use the same model objects.
    // Options and step buffers are not taken from the set; prepareDecodeBuffers makes them for
    // each recognizer.
    decoding.context.models = shared.models;
    decoding.tokenizer = shared.tokenizer;
}

void loadLogitsStepDecoder(NemotronMultilingualDecodeState& decoding, const fs::path& folder,
                           const platform::ml::MLModelConfiguration& configuration,
                           const AppLogger& logger) {
    auto& models = decoding.context.models;
    if (models.decoderJoint) {
        return;
    }
    // Tested first because locateModelBundle throws when both forms are absent. A folder without
    // this model is thus passed over silently, and the warning below is kept for real failures.
    if (!platform::files::fileExists(folder / "decoder_joint.mlmodelc") &&
        !platform::files::fileExists(folder / "decoder_joint.mlpackage")) {
        return;
    }
    try {
        const fs::path bundle =
            locateModelBundle(folder, "decoder_joint.mlmodelc", "decoder_joint.mlpackage", logger);
        // The slot is assigned only once loading has succeeded, so a failure leaves it null. The
        // new model has no prediction options until prepareDecodeBuffers runs.
        models.decoderJoint = platform::ml::MLModel::load(bundle, configuration);
        logger.info(
            "Loaded decoder_joint for custom vocabulary \u2014 the fused-argmax (B2) path exposes "
            "no logits, so biased decoding uses B1");
    } catch (const std::exception& error) {
        logger.warning("Custom vocabulary: failed to load decoder_joint from " + folder.string() +
                       ": " + error.what());
    }
}

void prepareDecodeBuffers(NemotronMultilingualDecodeState& decoding) {
    // Run this after the last change to the models, since the options are built from the slots
    // filled at this moment.
    decoding.context.options =
        NemotronMultilingualPredictionOptions::makeFor(decoding.context.models);
    decoding.context.stepBuffers =
        NemotronMultilingualStepBuffers::make(decoding.config.encoderDim);
}

void warmUp(const NemotronMultilingualDecodeState& decoding, const AppLogger& logger) {
    const auto& stream = decoding.stream;
    // Only reads the state: the pass is given the stream's present caches, decoder state and
    // prompt.
    warmupModels(decoding.context, decoding.config,
                 {.cacheChannel = stream.cacheChannel,
                  .cacheTime = stream.cacheTime,
                  .cacheLen = stream.cacheLen,
                  .hState = stream.hState,
                  .cState = stream.cState,
                  .promptId = decoding.promptId},
                 logger);
}

}  // namespace sonavex::NemotronMultilingualModelAttach
