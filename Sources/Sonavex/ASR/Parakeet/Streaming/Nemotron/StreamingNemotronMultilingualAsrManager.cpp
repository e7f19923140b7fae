/*
 * Streams audio through a multilingual transducer: this code buffers samples, cuts them into
 * chunks and hands each one to pipeline_, while the models, configuration, prompt, bias and stream
 * state sit together in decoding_. Loads from a folder or from shared models both pass through
 * replaceModels, so a load ends either complete or with the models dropped. Consumed audio is
 * passed over with an offset and removed in bulk. Finishing pads the last partial chunk, turns the
 * accumulated ids into text and clears them, while reset also restarts the model state and the
 * frame count. The controls can be set before or after a load, and calls enter the executor before
 * touching shared state.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualModelAttach.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamReset.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTranscriptTidy.h"
#include "Sonavex/ASR/Parakeet/Streaming/NemotronMelExtractor.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrUtils.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
using namespace NemotronMultilingualModelAttach;

// The default configuration's blank and prompt ids fit 32 bits, as every configuration's must
// before it is taken (validateForStreaming).
std::int32_t toInt32(std::int64_t value) {
    return static_cast<std::int32_t>(value);
}

// Consumed audio is dropped in bulk once more than this many chunks lie before the offset.
constexpr std::int64_t maxConsumedChunks = 16;

// The boost of a term without a usable weight.
constexpr float defaultVocabularyBoost = 4.5f;

// Whether the arg-max network would be the only decode path, which gives no logits to bias.
bool onlyArgmaxDecodes(const NemotronMultilingualDecodeModels& models) {
    // A decoder without its joint, or the reverse, does not count as a logits path: the arg-max
    // network plus a lone decoder still gives true.
    return !models.decoderJointNoEncProj && models.decoderJointArgmax && !models.decoderJoint &&
           !(models.decoder && models.joint);
}

// The pieces of the vocabulary's ids below `vocabSize`; the blank and what lies beyond it take
// no part.
std::map<std::int64_t, std::string> vocabularyPieces(const NemotronMultilingualTokenizer& tokenizer,
                                                     std::int64_t vocabSize) {
    std::map<std::int64_t, std::string> pieces;
    for (const auto& [id, piece] : tokenizer.base().vocabulary()) {
        // With a vocabSize of 100, ids 0 to 99 are kept and 100 is left out.
        if (id >= 0 && id < vocabSize) {
            pieces.emplace(id, piece);
        }
    }
    return pieces;
}

// Counts for the warning only and changes no term. A term without a weight, or with exactly the
// ceiling, is not counted.
std::int64_t overweightTerms(const std::vector<CustomVocabularyTerm>& terms) {
    return std::ranges::count_if(terms, [](const CustomVocabularyTerm& term) {
        return term.weight() && *term.weight() > NemotronVocabularyBias::weightCeiling;
    });
}

}  // namespace

// Fills the prompt id and last token from the default configuration, so promptId() has a
// meaningful answer before any load. The loudness gate's switches are read from the environment
// here.
StreamingNemotronMultilingualAsrManager::StreamingNemotronMultilingualAsrManager(
    std::optional<platform::ml::MLModelConfiguration> configuration)
    : mlConfiguration_(configuration.value_or(MLModelConfigurationUtils::defaultConfiguration(
          platform::ml::MLComputeUnits::cpuAndNeuralEngine))) {
    decoding_.promptId = toInt32(decoding_.config.defaultPromptId);
    decoding_.stream.lastToken = toInt32(decoding_.config.blankIdx);
    decoding_.stream.gate = NemotronLoudnessGate(NemotronLoudnessGateSwitches::fromEnvironment());
}

// --- Controls and accessors ---

void StreamingNemotronMultilingualAsrManager::setPartialCallback(PartialCallback callback) {
    executor_.isolated([&] { decoding_.partialCallback = std::move(callback); });
}

// Looks the prompt id up in the present configuration at once and keeps the code beside it. No
// language is passed on as an empty optional, for which the configuration chooses the id, and is
// logged as "auto".
void StreamingNemotronMultilingualAsrManager::setLanguage(
    const std::optional<std::string>& languageCode) {
    executor_.isolated([&] {
        decoding_.promptId = toInt32(decoding_.config.promptId(
            languageCode ? std::optional<std::string_view>(*languageCode) : std::nullopt));
        decoding_.languageCode = languageCode;
        logger_.info("Prompt id set to " + std::to_string(decoding_.promptId) + " for language " +
                     languageCode.value_or("auto"));
        // Comes last so that seeding sees the new prompt id and language code.
        if (decoding_.useForcedPrefix) {
            seedForcedPrefixLoggingFailure();
        }
    });
}

// The range is checked before the cast, which would otherwise wrap into another plausible id:
// 4294967297 would become 1. The id is not compared with the configuration's prompts, and the
// stored language code stays as it was.
void StreamingNemotronMultilingualAsrManager::setPromptId(std::int64_t promptId) {
    if (promptId < std::numeric_limits<std::int32_t>::min() ||
        promptId > std::numeric_limits<std::int32_t>::max()) {
        throw ASRError::processingFailed("Prompt id " + std::to_string(promptId) +
                                         " does not fit in 32 bits");
    }
    executor_.isolated([&] { decoding_.promptId = static_cast<std::int32_t>(promptId); });
}

std::int64_t StreamingNemotronMultilingualAsrManager::promptId() {
    return executor_.isolated([&] { return std::int64_t{decoding_.promptId}; });
}

// Enabling seeds right away. Disabling only clears the flag, so later language changes and resets
// no longer seed; nothing already seeded is undone here.
void StreamingNemotronMultilingualAsrManager::setForcedPrefix(bool enabled) {
    executor_.isolated([&] {
        decoding_.useForcedPrefix = enabled;
        logger_.info(std::string("Forced prefix ") + (enabled ? "enabled" : "disabled"));
        if (enabled) {
            seedForcedPrefixLoggingFailure();
        }
    });
}

bool StreamingNemotronMultilingualAsrManager::forcedPrefixEnabled() {
    return executor_.isolated([&] { return decoding_.useForcedPrefix; });
}

// Empty until a language has been found. finish() and getPartialTranscript() fill it from the
// decoded ids when it is still unset; it survives a finish and is cleared by a reset.
std::optional<std::string> StreamingNemotronMultilingualAsrManager::detectedLanguage() {
    return executor_.isolated([&] { return decoding_.stream.emitted.firstDetectedLanguage; });
}

NemotronMultilingualStreamingConfig StreamingNemotronMultilingualAsrManager::config() {
    return executor_.isolated([&] { return decoding_.config; });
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
    return executor_.isolated([&] { return decoding_.counters; });
}

std::int64_t StreamingNemotronMultilingualAsrManager::detectedBlankSpanCount() {
    return executor_.isolated([&] { return rescue_.detectedBlankSpanCount(); });
}

std::int64_t StreamingNemotronMultilingualAsrManager::blankRescueCount() {
    return executor_.isolated([&] { return rescue_.blankRescueCount(); });
}

// The terms are stored even when no models are loaded, in which case the rebuild gives no bias and
// a later folder load builds it from them. An empty list switches the bias off.
void StreamingNemotronMultilingualAsrManager::setCustomVocabulary(
    std::vector<CustomVocabularyTerm> terms) {
    executor_.isolated([&] {
        vocabularyTerms_ = std::move(terms);
        rebuildVocabularyBias();
    });
}

// Hands out the live object by shared pointer, not a copy, so its match state moves on as chunks
// are decoded. Null when no bias is active.
std::shared_ptr<NemotronVocabularyBias> StreamingNemotronMultilingualAsrManager::vocabularyBias() {
    return executor_.isolated([&] { return decoding_.bias; });
}

// Guarded by loaded_ rather than by single models, so a context is given only after a load that
// ran to its end.
NemotronMultilingualDecodeContext StreamingNemotronMultilingualAsrManager::decodeContext() {
    return executor_.isolated([&] {
        if (!loaded_) {
            throw ASRError::notInitialized();
        }
        return decoding_.context;
    });
}

// --- Loading ---

void StreamingNemotronMultilingualAsrManager::loadModels(const fs::path& folder) {
    executor_.isolated([&] {
        replaceModels([&] {
            logger_.info("Loading Nemotron multilingual CoreML models from " + folder.string() +
                         "...");
            // Set before the bias is rebuilt, because the rebuild may load another decoder from
            // this folder.
            modelDirectory_ = folder;
            loadVariantFolder(decoding_, folder, mlConfiguration_, logger_);
            // Needs the tokenizer and decode models just loaded. It runs before the buffers are
            // prepared and warmed up, since it can add a step decoder to the models.
            rebuildVocabularyBias();
            resetStates();
            prepareDecodeBuffers(decoding_);
            warmUp(decoding_, logger_);
            logger_.info("Nemotron multilingual models loaded successfully (" +
                         std::to_string(decoding_.config.chunkMs) + "ms chunks).");
        });
    });
}

// Attaches models that are already loaded and takes over their ML configuration, which
// mlConfiguration() then reports. Unlike a folder load it makes no warm-up call.
void StreamingNemotronMultilingualAsrManager::loadFromShared(
    const SharedNemotronMultilingualModels& shared) {
    executor_.isolated([&] {
        replaceModels([&] {
            attachSharedModels(decoding_, shared);
            mlConfiguration_ = shared.mlConfiguration;
            // A stateful encoder gets this recognizer's own state here.
            resetStates();
            prepareDecodeBuffers(decoding_);
            logger_.info("Nemotron multilingual manager initialized from shared models (" +
                         std::to_string(decoding_.config.chunkMs) + "ms chunks).");
        });
    });
}

// Drops the old models before running the steps, so this recognizer does not hold two sets at
// once. The price is that a failed load leaves it without models rather than with the previous
// ones. While the steps run, loaded_ is false and decodeContext() refuses.
void StreamingNemotronMultilingualAsrManager::replaceModels(const std::function<void()>& steps) {
    loaded_ = false;
    dropModels(decoding_);
    try {
        steps();
    } catch (...) {
        // The steps may have attached some models before failing; they are dropped so that no
        // mixed set remains, and the original exception goes on to the caller.
        dropModels(decoding_);
        throw;
    }
    loaded_ = true;
}

// The rescue tracking describes the stream being dropped, so it is cleared together with the model
// state.
void StreamingNemotronMultilingualAsrManager::resetStates() {
    resetStreamingState(decoding_);
    rescue_.clear();
}

// --- The stream ---

void StreamingNemotronMultilingualAsrManager::appendAudio(
    const platform::audio::PCMBuffer& buffer) {
    // Converted outside the executor, which is entered only for the append, so a caller delivering
    // audio does not wait during conversion.
    std::vector<float> samples;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, samples);
    executor_.isolated(
        [&] { audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end()); });
}

std::string StreamingNemotronMultilingualAsrManager::process(
    const platform::audio::PCMBuffer& buffer) {
    // Converts before the model check in the overload below; if conversion throws, nothing has
    // been buffered.
    std::vector<float> samples;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, samples);
    return process(samples);
}

// Checks the models first, so a call before loading buffers nothing. The returned text is empty by
// design of the streaming interface; results come from the callback, getPartialTranscript() or
// finish().
std::string StreamingNemotronMultilingualAsrManager::process(std::span<const float> samples) {
    executor_.isolated([&] {
        requireStreamingModels();
        audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
        decodeCompleteChunks();
    });
    return "";
}

void StreamingNemotronMultilingualAsrManager::requireStreamingModels() const {
    // The tokenizer is not part of this check; finishLocked tests it itself, since only the final
    // text cannot do without it.
    if (!decoding_.melExtractor || !decoding_.context.models.encoder ||
        !decoding_.context.models.hasDecodePath()) {
        throw ASRError::notInitialized();
    }
}

// One hop of samples per mel frame: 56 frames with a hop of 160 would make 8960 samples.
std::int64_t StreamingNemotronMultilingualAsrManager::chunkSamples() const {
    return decoding_.config.chunkMelFrames * NemotronMelExtractor::hopLength;
}

// Works on the samples past audioBufferOffset_. With chunks of 100 and 250 unread samples, the
// first pass has 200 or more and passes samples 100 to 199 as look-ahead, the second has 150 and
// passes none, and the last 50 stay buffered.
void StreamingNemotronMultilingualAsrManager::decodeCompleteChunks() {
    const auto size = chunkSamples();
    while (static_cast<std::int64_t>(audioBuffer_.size()) - audioBufferOffset_ >= size) {
        // Taken anew on each pass, because consuming a chunk may erase from the vector and an
        // append may reallocate it, either of which invalidates an older view.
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

// The caller guarantees a full chunk of samples past the offset, as the range below is not
// checked.
void StreamingNemotronMultilingualAsrManager::decodeAndConsumeChunk(
    std::optional<std::span<const float>> nextChunk) {
    const auto size = chunkSamples();
    // A copy as well, since it is also read by rescue_.track() after the erase below may have
    // removed the samples from the buffer.
    const std::vector<float> chunk(audioBuffer_.begin() + audioBufferOffset_,
                                   audioBuffer_.begin() + audioBufferOffset_ + size);
    // Asked before the chunk is processed, so the answer reflects the state in which the chunk
    // began, whatever processing changes.
    const bool tracking = rescue_.tracksChunks();
    pipeline_.processChunk(chunk, nextChunk);
    // Moves on only when processChunk returned; after an exception the same chunk is still next in
    // line.
    audioBufferOffset_ += size;
    // Erasing from the front shifts all the remaining samples, so it is not done for every chunk.
    // With chunks of 100, an offset of 1600 is kept and 1700 triggers the erase. The offset must
    // return to 0 with it, since it indexes the shortened buffer.
    if (audioBufferOffset_ > maxConsumedChunks * size) {
        audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + audioBufferOffset_);
        audioBufferOffset_ = 0;
    }
    if (tracking) {
        rescue_.track(chunk);
    }
}

std::string StreamingNemotronMultilingualAsrManager::finish() {
    return executor_.isolated([&] { return finishLocked(); });
}

// Copies the timings in the same isolated call that finished the stream, before a later finish can
// replace them.
StreamingNemotronMultilingualAsrManager::FinishResult
StreamingNemotronMultilingualAsrManager::finishWithTokenTimings() {
    return executor_.isolated([&] {
        auto text = finishLocked();
        return FinishResult{std::move(text), lastFinishTokenTimings_};
    });
}

std::string StreamingNemotronMultilingualAsrManager::finishLocked() {
    // The models and the tokenizer are checked before anything is decoded, so a refused finish
    // consumes no audio.
    requireStreamingModels();
    if (!decoding_.tokenizer) {
        throw ASRError::notInitialized();
    }
    decodeCompleteChunks();
    const auto size = chunkSamples();
    // Less than a chunk is left here, so the resize only grows the buffer: with chunks of 100, an
    // offset of 200 and 250 samples, it becomes 300 with 50 zeros at the end. With nothing left
    // over, no chunk of pure silence is decoded.
    if (static_cast<std::int64_t>(audioBuffer_.size()) > audioBufferOffset_) {
        audioBuffer_.resize(static_cast<std::size_t>(audioBufferOffset_ + size), 0.0f);
        decodeAndConsumeChunk(std::nullopt);
        audioBuffer_.clear();
        audioBufferOffset_ = 0;
    }
    // Comes after the last chunk, which could still have extended the open span.
    rescue_.closeOpenSpan();
    auto& emitted = decoding_.stream.emitted;
    const auto decoded = decoding_.tokenizer->decode(emitted.accumulatedTokenIds);
    // The first detection wins; the language of the full text only fills a gap.
    if (!emitted.firstDetectedLanguage) {
        emitted.firstDetectedLanguage = decoded.detectedLanguage;
    }
    // Captured before the ids are cleared, or the token count would be 0. processedChunks is not
    // cleared here, unlike the ids.
    lastFinish_ = {
        .tokenCount = static_cast<std::int64_t>(emitted.accumulatedTokenIds.size()),
        .detectedLanguage = emitted.firstDetectedLanguage,
        .processedChunks = decoding_.stream.processedChunks,
    };
    lastFinishTokenTimings_ = emitted.accumulatedTokenTimings;
    emitted.accumulatedTokenIds.clear();
    emitted.accumulatedTokenTimings.clear();
    // Keeps a term half matched at the end of this text from carrying over into the next one.
    if (decoding_.bias) {
        decoding_.bias->resetMatchState();
    }
    // Tidying touches only the returned text; the token count and timings above describe what was
    // decoded.
    return appendTerminalPunctuation_
               ? tidyTerminalPunctuation(decoded.text, lastFinish_.detectedLanguage)
               : decoded.text;
}

// Decodes all ids since the last finish or reset, and may also record the detected language. No
// punctuation is tidied, so the text can differ at its end from what finish() returns.
std::string StreamingNemotronMultilingualAsrManager::getPartialTranscript() {
    return executor_.isolated([&]() -> std::string {
        if (!decoding_.tokenizer) {
            return "";
        }
        auto& emitted = decoding_.stream.emitted;
        auto decoded = decoding_.tokenizer->decode(emitted.accumulatedTokenIds);
        if (!emitted.firstDetectedLanguage) {
            emitted.firstDetectedLanguage = decoded.detectedLanguage;
        }
        // The explicit move matters: a member of a local object is not moved on return by itself
        // and would be copied.
        return std::move(decoded.text);
    });
}

std::vector<TokenTiming> StreamingNemotronMultilingualAsrManager::getTokenTimings() {
    return executor_.isolated([&] { return decoding_.stream.emitted.accumulatedTokenTimings; });
}

// Describes the last finish; a reset leaves these values in place.
StreamingNemotronMultilingualAsrManager::DecodeStats
StreamingNemotronMultilingualAsrManager::lastDecodeStats() {
    return executor_.isolated([&] { return lastFinish_; });
}

void StreamingNemotronMultilingualAsrManager::reset() {
    executor_.isolated([&] { resetLocked(); });
}

// Clears what belongs to the stream and keeps the models, vocabulary terms, prompt, language and
// callback. Runs inside the executor, called by both reset() and cleanup().
void StreamingNemotronMultilingualAsrManager::resetLocked() {
    auto& stream = decoding_.stream;
    audioBuffer_.clear();
    stream.emitted.accumulatedTokenIds.clear();
    stream.processedChunks = 0;
    stream.emitted.accumulatedTokenTimings.clear();
    stream.absoluteFrameBase = 0;
    lastFinishTokenTimings_.clear();
    audioBufferOffset_ = 0;
    stream.emitted.firstDetectedLanguage.reset();
    // Only the matching progress is forgotten; the bias and its terms stay active for the next
    // stream.
    if (decoding_.bias) {
        decoding_.bias->resetMatchState();
    }
    // A failure here is logged and not passed on, so a reset still empties the buffer, tokens and
    // timings.
    try {
        resetStates();
    } catch (const std::exception& error) {
        logger_.error(std::string("Failed to reset states: ") + error.what());
    }
    // Must follow resetStates(), so that the prefix is seeded into the new stream's state and not
    // wiped with the old one.
    if (decoding_.useForcedPrefix) {
        seedForcedPrefixLoggingFailure();
    }
}

// Resets first, then releases the extractors, encoder, tokenizer and stream arrays. With the mel
// extractor and encoder gone, process() and finish() throw notInitialized until another load.
void StreamingNemotronMultilingualAsrManager::cleanup() {
    executor_.isolated([&] {
        resetLocked();
        auto& stream = decoding_.stream;
        decoding_.melExtractor.reset();
        decoding_.prefetchMelExtractor.reset();
        decoding_.context.models.encoder.reset();
        decoding_.context.models.decoder.reset();
        decoding_.context.models.joint.reset();
        decoding_.tokenizer.reset();
        stream.cacheChannel.reset();
        stream.cacheTime.reset();
        stream.cacheLen.reset();
        stream.melCache.reset();
        stream.hState.reset();
        stream.cState.reset();
        logger_.info("StreamingNemotronMultilingualAsrManager resources cleaned up");
    });
}

// --- Vocabulary bias ---

void StreamingNemotronMultilingualAsrManager::rebuildVocabularyBias() {
    // Ends in one of two ways: a new bias, or none when there are no terms, no tokenizer, no
    // decoder that gives logits, or no usable term. A missing bias never fails the caller;
    // decoding goes on unbiased.
    auto& bias = decoding_.bias;
    // A reference on purpose: the second test of decoderJoint below has to see a decoder that
    // loadLogitsStepDecoder has just added.
    const auto& models = decoding_.context.models;
    if (vocabularyTerms_.empty() || !decoding_.tokenizer) {
        bias.reset();
        return;
    }
    // Biasing adjusts logits, which the arg-max network does not give, so a step decoder that does
    // is fetched from the model folder if one is known. If none turns up, the bias is switched off
    // and the reason logged.
    if (onlyArgmaxDecodes(models)) {
        if (modelDirectory_) {
            loadLogitsStepDecoder(decoding_, *modelDirectory_, mlConfiguration_, logger_);
        }
        if (!models.decoderJoint) {
            bias.reset();
            logger_.error(
                "Custom vocabulary requires a logits-producing step decoder, but only the "
                "fused-argmax (decoder_joint_argmax) asset is loaded. Vocabulary biasing is "
                "DISABLED. Ship the decoder_joint_noencproj or decoder_joint asset to enable it.");
            return;
        }
    }
    // Only warns; the terms go on to make() unchanged, together with the default boost.
    if (const auto overweight = overweightTerms(vocabularyTerms_); overweight > 0) {
        logger_.warning(
            "Custom vocabulary: " + std::to_string(overweight) + " term(s) with weight > " +
            platform::text::shortestDecimal(NemotronVocabularyBias::weightCeiling) + " use the " +
            platform::text::shortestDecimal(defaultVocabularyBoost) +
            " default instead (a weight that large is a CTC rescoring value, not a per-token "
            "logit bonus)");
    }
    // Always a new object: a rebuild starts from an empty match state.
    bias = NemotronVocabularyBias::make(
        vocabularyTerms_, vocabularyPieces(*decoding_.tokenizer, decoding_.config.vocabSize),
        defaultVocabularyBoost);
    // No object means that no term passed the guards, which is reported but is not an error.
    if (!bias) {
        logger_.warning("Custom vocabulary: no usable terms after length/weight guards");
    } else if (!models.decoderJointNoEncProj && models.decoderJointArgmax) {
        logger_.info(
            "Custom vocabulary active: preferring the logits-producing step decoder over the "
            "fused-argmax (decoder_joint_argmax) asset so emissions can be biased");
    }
}

// --- Forced prefix ---

void StreamingNemotronMultilingualAsrManager::seedForcedPrefixLoggingFailure() {
    // Errors stop here so that setting a language, switching the prefix on or resetting still
    // succeeds; the value the caller set stays, only the seeding is missing.
    try {
        applyForcedPrefixIfNeeded(decoding_, logger_);
    } catch (const std::exception& error) {
        logger_.error(std::string("Forced prefix seeding failed: ") + error.what());
    }
}

}  // namespace sonavex
