#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ASR/Parakeet/Streaming/EncoderCacheManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronModelBundleLocator.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualModelLoading.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualWarmup.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronRescueMerge.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTranscriptTidy.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrUtils.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Blank, prompt and tag ids are checked to fit 32 bits before a configuration is taken
// (validateForStreaming), and the default configuration's do.
std::int32_t toInt32(std::int64_t value) {
    return static_cast<std::int32_t>(value);
}

bool declaresState(const platform::ml::MLModel& model) {
    return !model.description().stateDescriptionsByName.empty();
}

// Consumed audio is dropped in bulk once more than this many chunks lie before the offset.
constexpr std::int64_t maxConsumedChunks = 16;

// The boost of a term without a usable weight.
constexpr float defaultVocabularyBoost = 4.5f;

// Whether the arg-max network would be the only decode path, which gives no logits to bias.
bool onlyArgmaxDecodes(const NemotronMultilingualDecodeModels& models) {
    return !models.decoderJointNoEncProj && models.decoderJointArgmax && !models.decoderJoint &&
           !(models.decoder && models.joint);
}

// The pieces of the vocabulary's ids below `vocabSize`; the blank and what lies beyond it take
// no part.
std::map<std::int64_t, std::string> vocabularyPieces(const NemotronMultilingualTokenizer& tokenizer,
                                                     std::int64_t vocabSize) {
    std::map<std::int64_t, std::string> pieces;
    for (const auto& [id, piece] : tokenizer.base().vocabulary()) {
        if (id >= 0 && id < vocabSize) {
            pieces.emplace(id, piece);
        }
    }
    return pieces;
}

std::int64_t overweightTerms(const std::vector<CustomVocabularyTerm>& terms) {
    return std::ranges::count_if(terms, [](const CustomVocabularyTerm& term) {
        return term.weight() && *term.weight() > NemotronVocabularyBias::weightCeiling;
    });
}

}  // namespace

StreamingNemotronMultilingualAsrManager::StreamingNemotronMultilingualAsrManager(
    std::optional<platform::ml::MLModelConfiguration> configuration)
    : currentPromptId_(toInt32(config_.defaultPromptId)),
      mlConfiguration_(configuration.value_or(MLModelConfigurationUtils::defaultConfiguration(
          platform::ml::MLComputeUnits::cpuAndNeuralEngine))) {
    stream_.lastToken = toInt32(config_.blankIdx);
    stream_.gate = NemotronLoudnessGate(NemotronLoudnessGateSwitches::fromEnvironment());
}

// --- Controls and accessors ---

void StreamingNemotronMultilingualAsrManager::setPartialCallback(PartialCallback callback) {
    executor_.isolated([&] { partialCallback_ = std::move(callback); });
}

void StreamingNemotronMultilingualAsrManager::setLanguage(
    const std::optional<std::string>& languageCode) {
    executor_.isolated([&] {
        currentPromptId_ = toInt32(config_.promptId(
            languageCode ? std::optional<std::string_view>(*languageCode) : std::nullopt));
        currentLanguageCode_ = languageCode;
        logger_.info("Prompt id set to " + std::to_string(currentPromptId_) + " for language " +
                     languageCode.value_or("auto"));
        if (useForcedPrefix_) {
            seedForcedPrefixLoggingFailure();
        }
    });
}

void StreamingNemotronMultilingualAsrManager::setPromptId(std::int64_t promptId) {
    if (promptId < std::numeric_limits<std::int32_t>::min() ||
        promptId > std::numeric_limits<std::int32_t>::max()) {
        throw ASRError::processingFailed("Prompt id " + std::to_string(promptId) +
                                         " does not fit in 32 bits");
    }
    executor_.isolated([&] { currentPromptId_ = static_cast<std::int32_t>(promptId); });
}

std::int64_t StreamingNemotronMultilingualAsrManager::promptId() {
    return executor_.isolated([&] { return std::int64_t{currentPromptId_}; });
}

void StreamingNemotronMultilingualAsrManager::setForcedPrefix(bool enabled) {
    executor_.isolated([&] {
        useForcedPrefix_ = enabled;
        logger_.info(std::string("Forced prefix ") + (enabled ? "enabled" : "disabled"));
        if (enabled) {
            seedForcedPrefixLoggingFailure();
        }
    });
}

bool StreamingNemotronMultilingualAsrManager::forcedPrefixEnabled() {
    return executor_.isolated([&] { return useForcedPrefix_; });
}

std::optional<std::string> StreamingNemotronMultilingualAsrManager::detectedLanguage() {
    return executor_.isolated([&] { return stream_.emitted.firstDetectedLanguage; });
}

NemotronMultilingualStreamingConfig StreamingNemotronMultilingualAsrManager::config() {
    return executor_.isolated([&] { return config_; });
}

platform::ml::MLModelConfiguration StreamingNemotronMultilingualAsrManager::mlConfiguration() {
    return executor_.isolated([&] { return mlConfiguration_; });
}

bool StreamingNemotronMultilingualAsrManager::appendTerminalPunctuation() {
    return executor_.isolated([&] { return appendTerminalPunctuation_; });
}

void StreamingNemotronMultilingualAsrManager::setAppendTerminalPunctuation(bool append) {
    executor_.isolated([&] { appendTerminalPunctuation_ = append; });
}

StreamingNemotronMultilingualAsrManager::PerformanceCounters
StreamingNemotronMultilingualAsrManager::performanceCounters() {
    return executor_.isolated([&] { return counters_; });
}

std::int64_t StreamingNemotronMultilingualAsrManager::detectedBlankSpanCount() {
    return executor_.isolated([&] { return rescue_.detectedBlankSpanCount; });
}

std::int64_t StreamingNemotronMultilingualAsrManager::blankRescueCount() {
    return executor_.isolated([&] { return rescue_.blankRescueCount; });
}

void StreamingNemotronMultilingualAsrManager::setCustomVocabulary(
    std::vector<CustomVocabularyTerm> terms) {
    executor_.isolated([&] {
        vocabularyTerms_ = std::move(terms);
        rebuildVocabularyBias();
    });
}

std::shared_ptr<NemotronVocabularyBias> StreamingNemotronMultilingualAsrManager::vocabularyBias() {
    return executor_.isolated([&] { return vocabularyBias_; });
}

NemotronMultilingualDecodeContext StreamingNemotronMultilingualAsrManager::decodeContext() {
    return executor_.isolated([&] {
        if (!loaded_) {
            throw ASRError::notInitialized();
        }
        return context_;
    });
}

// --- Loading ---

void StreamingNemotronMultilingualAsrManager::loadModels(const fs::path& folder) {
    executor_.isolated([&] {
        dropModels();
        try {
            loadFolder(folder);
        } catch (...) {
            dropModels();
            throw;
        }
        loaded_ = true;
    });
}

void StreamingNemotronMultilingualAsrManager::loadFromShared(
    const SharedNemotronMultilingualModels& shared) {
    executor_.isolated([&] {
        dropModels();
        try {
            attach(shared);
        } catch (...) {
            dropModels();
            throw;
        }
        loaded_ = true;
    });
}

void StreamingNemotronMultilingualAsrManager::dropModels() {
    loaded_ = false;
    melExtractor_.reset();
    prefetchMelExtractor_.reset();
    context_ = {};
    tokenizer_.reset();
    stream_.encoderState.reset();
}

void StreamingNemotronMultilingualAsrManager::adoptConfig(
    const NemotronMultilingualStreamingConfig& config) {
    config.validateForStreaming();
    config_ = config;
    stream_.lastToken = toInt32(config_.blankIdx);
    currentPromptId_ = toInt32(config_.defaultPromptId);
}

void StreamingNemotronMultilingualAsrManager::loadFolder(const fs::path& folder) {
    logger_.info("Loading Nemotron multilingual CoreML models from " + folder.string() + "...");
    modelDirectory_ = folder;
    const fs::path metadata = folder / "metadata.json";
    if (!platform::files::fileExists(metadata)) {
        throw ASRError::processingFailed(
            "metadata.json not found at " + metadata.string() +
            ". The multilingual variant requires it for prompt_dictionary and "
            "lang_tag_token_ids.");
    }
    adoptConfig(NemotronMultilingualStreamingConfig::fromMetadata(metadata));
    logger_.info("Loaded multilingual config: " + std::to_string(config_.chunkMs) +
                 "ms chunks, vocab=" + std::to_string(config_.vocabSize) + ", " +
                 std::to_string(config_.numPrompts) +
                 " prompts, default=" + std::to_string(config_.defaultPromptId));
    melExtractor_.emplace(static_cast<int>(config_.melFeatures));
    prefetchMelExtractor_.emplace(static_cast<int>(config_.melFeatures));
    context_.models = loadMultilingualDecodeModels(folder, mlConfiguration_, logger_);
    tokenizer_ = std::make_shared<const NemotronMultilingualTokenizer>(folder / "tokenizer.json",
                                                                       config_.langTagTokenIds);
    rebuildVocabularyBias();
    resetStates();
    context_.options = NemotronMultilingualPredictionOptions::makeFor(context_.models);
    context_.stepBuffers = NemotronMultilingualStepBuffers::make(config_.encoderDim);
    warmupModels(context_, config_,
                 {.cacheChannel = stream_.cacheChannel,
                  .cacheTime = stream_.cacheTime,
                  .cacheLen = stream_.cacheLen,
                  .hState = stream_.hState,
                  .cState = stream_.cState,
                  .promptId = currentPromptId_},
                 logger_);
    logger_.info("Nemotron multilingual models loaded successfully (" +
                 std::to_string(config_.chunkMs) + "ms chunks).");
}

void StreamingNemotronMultilingualAsrManager::attach(
    const SharedNemotronMultilingualModels& shared) {
    if (!shared.models.encoder || !shared.tokenizer) {
        throw ASRError::notInitialized();
    }
    adoptConfig(shared.config);
    mlConfiguration_ = shared.mlConfiguration;
    melExtractor_.emplace(static_cast<int>(config_.melFeatures));
    prefetchMelExtractor_.emplace(static_cast<int>(config_.melFeatures));
    context_.models = shared.models;
    tokenizer_ = shared.tokenizer;
    // A stateful encoder gets this recognizer's own state here.
    resetStates();
    context_.options = NemotronMultilingualPredictionOptions::makeFor(context_.models);
    context_.stepBuffers = NemotronMultilingualStepBuffers::make(config_.encoderDim);
    logger_.info("Nemotron multilingual manager initialized from shared models (" +
                 std::to_string(config_.chunkMs) + "ms chunks).");
}

// --- Stream state ---

void StreamingNemotronMultilingualAsrManager::resetStates() {
    resetStreamingState();
    resetRescueState();
}

void StreamingNemotronMultilingualAsrManager::resetStreamingState() {
    auto caches =
        EncoderCacheManager::createInitialCaches({.channelShape = config_.cacheChannelShape,
                                                  .timeShape = config_.cacheTimeShape,
                                                  .lenShape = {1}});
    stream_.cacheChannel = std::move(caches.channel);
    stream_.cacheTime = std::move(caches.time);
    stream_.cacheLen = std::move(caches.length);
    if (context_.models.encoder && declaresState(*context_.models.encoder)) {
        stream_.encoderState = context_.models.encoder->makeState();
    }
    stream_.cacheLen->data<std::int32_t>()[0] = 1;
    stream_.melCache.reset();
    stream_.prefetchedEncoded.reset();
    stream_.prefetchedEncoderProj.reset();
    const platform::ml::MLShape stateShape = {config_.decoderLayers, 1, config_.decoderHidden};
    stream_.hState =
        EncoderCacheManager::createZeroArray(stateShape, MLMultiArrayDataType::float32);
    stream_.cState =
        EncoderCacheManager::createZeroArray(stateShape, MLMultiArrayDataType::float32);
    stream_.lastToken = toInt32(config_.blankIdx);
}

void StreamingNemotronMultilingualAsrManager::resetRescueState() {
    rescue_ = {};
    spanTracker_.clear();
}

// --- The stream ---

void StreamingNemotronMultilingualAsrManager::appendAudio(
    const platform::audio::PCMBuffer& buffer) {
    std::vector<float> samples;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, samples);
    executor_.isolated(
        [&] { audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end()); });
}

std::string StreamingNemotronMultilingualAsrManager::process(
    const platform::audio::PCMBuffer& buffer) {
    std::vector<float> samples;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, samples);
    return process(samples);
}

std::string StreamingNemotronMultilingualAsrManager::process(std::span<const float> samples) {
    executor_.isolated([&] {
        requireStreamingModels();
        audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
        decodeCompleteChunks();
    });
    return "";
}

void StreamingNemotronMultilingualAsrManager::requireStreamingModels() const {
    if (!melExtractor_ || !context_.models.encoder || !context_.models.hasDecodePath()) {
        throw ASRError::notInitialized();
    }
}

std::int64_t StreamingNemotronMultilingualAsrManager::chunkSamples() const {
    return config_.chunkMelFrames * NemotronMelExtractor::hopLength;
}

void StreamingNemotronMultilingualAsrManager::decodeCompleteChunks() {
    const auto size = chunkSamples();
    while (static_cast<std::int64_t>(audioBuffer_.size()) - audioBufferOffset_ >= size) {
        const std::span<const float> buffered(audioBuffer_);
        // A copy: the buffer may change while the actor is given up.
        std::optional<std::vector<float>> lookAhead;
        if (static_cast<std::int64_t>(buffered.size()) - audioBufferOffset_ >= 2 * size) {
            lookAhead.emplace(buffered.begin() + audioBufferOffset_ + size,
                              buffered.begin() + audioBufferOffset_ + 2 * size);
        }
        decodeAndConsumeChunk(lookAhead ? std::optional<std::span<const float>>(*lookAhead)
                                        : std::nullopt);
    }
}

void StreamingNemotronMultilingualAsrManager::decodeAndConsumeChunk(
    std::optional<std::span<const float>> nextChunk) {
    const auto size = chunkSamples();
    const std::vector<float> chunk(audioBuffer_.begin() + audioBufferOffset_,
                                   audioBuffer_.begin() + audioBufferOffset_ + size);
    const bool tracking = rescueSwitches_.tracksChunks() && !rescue_.inBlankRescue;
    const auto startFrame = rescue_.rescueFrameCursor;
    processChunk(chunk, nextChunk);
    audioBufferOffset_ += size;
    if (audioBufferOffset_ > maxConsumedChunks * size) {
        audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + audioBufferOffset_);
        audioBufferOffset_ = 0;
    }
    if (tracking) {
        rescue_.rescueFrameCursor +=
            static_cast<std::int64_t>(chunk.size() / NemotronBlankSpanTracker::windowSamples);
        spanTracker_.track(chunk, startFrame,
                           [this](const NemotronClosedSpan& span) { rescueIfBlank(span); });
    }
}

void StreamingNemotronMultilingualAsrManager::rescueIfBlank(const NemotronClosedSpan& span) {
    if (!qualifiesForSecondDecode(span, stream_.emitted.accumulatedTokenTimings)) {
        return;
    }
    ++rescue_.detectedBlankSpanCount;
    rescueDecode(span);
}

void StreamingNemotronMultilingualAsrManager::rescueDecode(const NemotronClosedSpan& span) {
    const auto size = chunkSamples();
    if (!context_.models.encoder || !tokenizer_ || size < 1) {
        return;
    }
    // Everything but the stream's lists and language is put back afterwards.
    const NemotronChunkStreamState saved = stream_;
    const auto savedChunkCount = counters_.chunkCount;
    const PartialCallback callback = std::exchange(partialCallback_, nullptr);
    rescue_.inBlankRescue = true;
    const auto restore = [&] {
        auto emitted = std::move(stream_.emitted);
        stream_ = saved;
        stream_.emitted = std::move(emitted);
        counters_.chunkCount = savedChunkCount;
        partialCallback_ = callback;
        rescue_.inBlankRescue = false;
    };
    auto& ids = stream_.emitted.accumulatedTokenIds;
    auto& timings = stream_.emitted.accumulatedTokenTimings;
    const NemotronTokenListMarks marks{ids.size(), timings.size()};
    try {
        resetStreamingState();
        applyForcedPrefixIfNeeded();
        stream_.absoluteFrameBase = std::max<std::int64_t>(span.secondDecodeStartFrame(), 0);
        std::vector<float> audio = span.audio;
        const auto chunks = (static_cast<std::int64_t>(audio.size()) + size - 1) / size + 1;
        audio.resize(static_cast<std::size_t>(chunks * size), 0.0f);
        for (std::int64_t index = 0; index < chunks; ++index) {
            processChunk(
                std::span<const float>(audio).subspan(static_cast<std::size_t>(index * size),
                                                      static_cast<std::size_t>(size)),
                std::nullopt);
        }
    } catch (...) {
        cutBack(stream_.emitted.accumulatedTokenIds, stream_.emitted.accumulatedTokenTimings,
                marks);
        restore();
        throw;
    }
    const auto merge =
        mergeRescuedTokens(ids, timings, marks, tokenizer_->langTagTokenIds(),
                           [this](std::int64_t id) { return tokenizer_->rawToken(id); },
                           {.startFrame = span.secondDecodeStartFrame(),
                            .endFrame = span.secondDecodeEndFrame(),
                            .samples = span.audio.size()});
    restore();
    if (merge.merged) {
        ++rescue_.blankRescueCount;
    }
    logger_.info(merge.logLine);
    if (merge.merged && partialCallback_) {
        partialCallback_(tokenizer_->decode(stream_.emitted.accumulatedTokenIds).text);
    }
}

void StreamingNemotronMultilingualAsrManager::processChunk(
    std::span<const float> chunk, std::optional<std::span<const float>> nextChunk) {
    if (!melExtractor_ || !context_.models.encoder || !stream_.cacheChannel || !stream_.cacheTime ||
        !stream_.cacheLen || !stream_.hState || !stream_.cState || !tokenizer_) {
        throw ASRError::notInitialized();
    }
    NemotronChunkPipeline pipeline(
        {.context = context_,
         .config = config_,
         .melExtractor = *melExtractor_,
         .prefetchMelExtractor = prefetchMelExtractor_ ? &*prefetchMelExtractor_ : nullptr,
         .tokenizer = *tokenizer_,
         .bias = vocabularyBias_.get(),
         .promptId = currentPromptId_,
         .partialCallback = partialCallback_,
         .actor = executor_,
         .logger = logger_},
        stream_, counters_, encoderStates_);
    pipeline.processChunk(chunk, nextChunk);
}

std::string StreamingNemotronMultilingualAsrManager::finish() {
    return executor_.isolated([&] { return finishLocked(); });
}

StreamingNemotronMultilingualAsrManager::FinishResult
StreamingNemotronMultilingualAsrManager::finishWithTokenTimings() {
    return executor_.isolated([&] {
        auto text = finishLocked();
        return FinishResult{std::move(text), lastFinishTokenTimings_};
    });
}

std::string StreamingNemotronMultilingualAsrManager::finishLocked() {
    requireStreamingModels();
    if (!tokenizer_) {
        throw ASRError::notInitialized();
    }
    decodeCompleteChunks();
    const auto size = chunkSamples();
    if (static_cast<std::int64_t>(audioBuffer_.size()) > audioBufferOffset_) {
        audioBuffer_.resize(static_cast<std::size_t>(audioBufferOffset_ + size), 0.0f);
        decodeAndConsumeChunk(std::nullopt);
        audioBuffer_.clear();
        audioBufferOffset_ = 0;
    }
    if (rescueSwitches_.tracksChunks() && spanTracker_.isOpen()) {
        rescueIfBlank(spanTracker_.close());
    }
    auto& emitted = stream_.emitted;
    const auto decoded = tokenizer_->decode(emitted.accumulatedTokenIds);
    if (!emitted.firstDetectedLanguage) {
        emitted.firstDetectedLanguage = decoded.detectedLanguage;
    }
    lastFinishTokenCount_ = static_cast<std::int64_t>(emitted.accumulatedTokenIds.size());
    lastFinishDetectedLanguage_ = emitted.firstDetectedLanguage;
    lastFinishProcessedChunks_ = stream_.processedChunks;
    lastFinishTokenTimings_ = emitted.accumulatedTokenTimings;
    emitted.accumulatedTokenIds.clear();
    emitted.accumulatedTokenTimings.clear();
    if (vocabularyBias_) {
        vocabularyBias_->resetMatchState();
    }
    return appendTerminalPunctuation_
               ? tidyTerminalPunctuation(decoded.text, lastFinishDetectedLanguage_)
               : decoded.text;
}

std::string StreamingNemotronMultilingualAsrManager::getPartialTranscript() {
    return executor_.isolated([&]() -> std::string {
        if (!tokenizer_) {
            return "";
        }
        auto decoded = tokenizer_->decode(stream_.emitted.accumulatedTokenIds);
        if (!stream_.emitted.firstDetectedLanguage) {
            stream_.emitted.firstDetectedLanguage = decoded.detectedLanguage;
        }
        return std::move(decoded.text);
    });
}

std::vector<TokenTiming> StreamingNemotronMultilingualAsrManager::getTokenTimings() {
    return executor_.isolated([&] { return stream_.emitted.accumulatedTokenTimings; });
}

StreamingNemotronMultilingualAsrManager::DecodeStats
StreamingNemotronMultilingualAsrManager::lastDecodeStats() {
    return executor_.isolated([&] {
        return DecodeStats{lastFinishTokenCount_, lastFinishDetectedLanguage_,
                           lastFinishProcessedChunks_};
    });
}

void StreamingNemotronMultilingualAsrManager::reset() {
    executor_.isolated([&] { resetLocked(); });
}

void StreamingNemotronMultilingualAsrManager::resetLocked() {
    audioBuffer_.clear();
    stream_.emitted.accumulatedTokenIds.clear();
    stream_.processedChunks = 0;
    stream_.emitted.accumulatedTokenTimings.clear();
    stream_.absoluteFrameBase = 0;
    lastFinishTokenTimings_.clear();
    audioBufferOffset_ = 0;
    stream_.emitted.firstDetectedLanguage.reset();
    if (vocabularyBias_) {
        vocabularyBias_->resetMatchState();
    }
    try {
        resetStates();
    } catch (const std::exception& error) {
        logger_.error(std::string("Failed to reset states: ") + error.what());
    }
    if (useForcedPrefix_) {
        seedForcedPrefixLoggingFailure();
    }
}

void StreamingNemotronMultilingualAsrManager::cleanup() {
    executor_.isolated([&] {
        resetLocked();
        melExtractor_.reset();
        prefetchMelExtractor_.reset();
        context_.models.encoder.reset();
        context_.models.decoder.reset();
        context_.models.joint.reset();
        tokenizer_.reset();
        stream_.cacheChannel.reset();
        stream_.cacheTime.reset();
        stream_.cacheLen.reset();
        stream_.melCache.reset();
        stream_.hState.reset();
        stream_.cState.reset();
        logger_.info("StreamingNemotronMultilingualAsrManager resources cleaned up");
    });
}

// --- Vocabulary bias ---

void StreamingNemotronMultilingualAsrManager::rebuildVocabularyBias() {
    if (vocabularyTerms_.empty() || !tokenizer_) {
        vocabularyBias_.reset();
        return;
    }
    if (onlyArgmaxDecodes(context_.models)) {
        loadLogitsStepDecoderForVocabulary();
        if (!context_.models.decoderJoint) {
            vocabularyBias_.reset();
            logger_.error(
                "Custom vocabulary requires a logits-producing step decoder, but only the "
                "fused-argmax (decoder_joint_argmax) asset is loaded. Vocabulary biasing is "
                "DISABLED. Ship the decoder_joint_noencproj or decoder_joint asset to enable it.");
            return;
        }
    }
    if (const auto overweight = overweightTerms(vocabularyTerms_); overweight > 0) {
        logger_.warning(
            "Custom vocabulary: " + std::to_string(overweight) + " term(s) with weight > " +
            platform::text::shortestDecimal(NemotronVocabularyBias::weightCeiling) + " use the " +
            platform::text::shortestDecimal(defaultVocabularyBoost) +
            " default instead (a weight that large is a CTC rescoring value, not a per-token "
            "logit bonus)");
    }
    // Always a new object: a rebuild starts from an empty match state.
    vocabularyBias_ = NemotronVocabularyBias::make(
        vocabularyTerms_, vocabularyPieces(*tokenizer_, config_.vocabSize), defaultVocabularyBoost);
    if (!vocabularyBias_) {
        logger_.warning("Custom vocabulary: no usable terms after length/weight guards");
    } else if (!context_.models.decoderJointNoEncProj && context_.models.decoderJointArgmax) {
        logger_.info(
            "Custom vocabulary active: preferring the logits-producing step decoder over the "
            "fused-argmax (decoder_joint_argmax) asset so emissions can be biased");
    }
}

void StreamingNemotronMultilingualAsrManager::loadLogitsStepDecoderForVocabulary() {
    if (context_.models.decoderJoint || !modelDirectory_) {
        return;
    }
    const fs::path& folder = *modelDirectory_;
    if (!platform::files::fileExists(folder / "decoder_joint.mlmodelc") &&
        !platform::files::fileExists(folder / "decoder_joint.mlpackage")) {
        return;
    }
    try {
        const fs::path bundle =
            locateModelBundle(folder, "decoder_joint.mlmodelc", "decoder_joint.mlpackage", logger_);
        context_.models.decoderJoint = platform::ml::MLModel::load(bundle, mlConfiguration_);
        logger_.info(
            "Loaded decoder_joint for custom vocabulary \u2014 the fused-argmax (B2) path exposes "
            "no logits, so biased decoding uses B1");
    } catch (const std::exception& error) {
        logger_.warning("Custom vocabulary: failed to load decoder_joint from " + folder.string() +
                        ": " + error.what());
    }
}

// --- Forced prefix ---

void StreamingNemotronMultilingualAsrManager::applyForcedPrefixIfNeeded() {
    const auto& decoder = context_.models.decoder;
    if (!useForcedPrefix_ || !currentLanguageCode_ || !tokenizer_ || !decoder || !stream_.hState ||
        !stream_.cState) {
        return;
    }
    const std::string code = *currentLanguageCode_;
    const auto tag = tokenizer_->langTagTokenId(code);
    if (!tag) {
        logger_.info("Forced prefix: no lang-tag token for " + code + "; skipping seed");
        return;
    }
    auto token = MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32);
    token->data<std::int32_t>()[0] = toInt32(*tag);
    auto tokenLength = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    tokenLength->data<std::int32_t>()[0] = 1;
    const auto output = decoder->prediction(platform::ml::MLDictionaryFeatureProvider({
        {"token", MLFeatureValue::fromMultiArray(token)},
        {"token_length", MLFeatureValue::fromMultiArray(tokenLength)},
        {"h_in", MLFeatureValue::fromMultiArray(stream_.hState)},
        {"c_in", MLFeatureValue::fromMultiArray(stream_.cState)},
    }));
    auto hidden = EncoderCacheManager::outputArray(*output, "h_out");
    auto cell = EncoderCacheManager::outputArray(*output, "c_out");
    if (!hidden || !cell) {
        logger_.warning("Forced prefix: decoder did not return h_out/c_out; skipping");
        return;
    }
    stream_.hState = std::move(hidden);
    stream_.cState = std::move(cell);
    stream_.lastToken = toInt32(*tag);
    if (!stream_.emitted.firstDetectedLanguage) {
        stream_.emitted.firstDetectedLanguage = code;
    }
    logger_.info("Forced prefix: seeded decoder with lang-tag token id " + std::to_string(*tag) +
                 " for " + code);
}

void StreamingNemotronMultilingualAsrManager::seedForcedPrefixLoggingFailure() {
    try {
        applyForcedPrefixIfNeeded();
    } catch (const std::exception& error) {
        logger_.error(std::string("Forced prefix seeding failed: ") + error.what());
    }
}

}  // namespace sonavex
