/*
 * Turns a recording into text by cutting it into overlapping windows, decoding each one
 * independently and merging the token lists. Audio comes in either whole through transcribe() or
 * transcribeWithTimings(), or piecemeal through appendAudio() and finish(); both routes meet in
 * decodedTokens(), whose merged tokens yield the text, the timings and the input for optional
 * rescoring. Loading must come first, since it creates the decoder, the feature extractor and the
 * vocabulary tables that decoding and merging use. Shared state is touched inside the executor,
 * while slow preparation such as audio conversion, fetching models or building a boosting session
 * starts outside it.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedAsrManager.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Sonavex/ASR/Parakeet/SeamWordDuplicates.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrUtils.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedTokenTimings.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedWindowEncoding.h"
#include "Sonavex/ModelNames/ModelNamesStreaming.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLModelConfiguration;

namespace {

// The merge's wanted overlap between neighbouring windows.
constexpr double overlapSeconds = 2.0;

// Runs in the initialiser of config_, which is declared before layout_, so a bad configuration
// throws before the member layout is built from the same values.
UnifiedConfig validatedForWindows(const UnifiedConfig& config) {
    config.validate();
    // A frame longer than the window leaves no whole frame to encode, and the window length then
    // comes out below one sample.
    if (UnifiedBatchLayout{config}.windowSamples() < 1) {
        throw ASRError::processingFailed("Invalid unified configuration: frameSamples " +
                                         std::to_string(config.frameSamples) +
                                         " is longer than the 15 s window");
    }
    return config;
}

}  // namespace

UnifiedAsrManager::UnifiedAsrManager(std::optional<MLModelConfiguration> configuration,
                                     UnifiedConfig config, UnifiedEncoderPrecision encoderPrecision)
    : config_(validatedForWindows(config)),
      encoderPrecision_(encoderPrecision),
      layout_{config},
      mlConfiguration_(configuration.value_or(UnifiedModels::defaultConfiguration())) {}

MLModelConfiguration UnifiedAsrManager::mlConfiguration() {
    return executor_.isolated([&] { return mlConfiguration_; });
}

// The stored value is read when models are loaded from a folder, so a change here does not affect
// models that are already loaded.
void UnifiedAsrManager::setMlConfiguration(MLModelConfiguration configuration) {
    executor_.isolated([&] { mlConfiguration_ = std::move(configuration); });
}

std::string UnifiedAsrManager::displayName() {
    return "Parakeet Unified 0.6B (offline 15s batch)";
}

void UnifiedAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
    executor_.isolated([&] { partialCallback_ = std::move(callback); });
}

// --- Loading ---

void UnifiedAsrManager::loadModels() {
    loadModels(std::nullopt, std::nullopt, {});
}

// The fetch runs outside the executor and enters it through loadModels(folder), so other calls can
// proceed meanwhile. A given configuration is stored before the fetch and therefore stays in place
// even if the fetch fails.
void UnifiedAsrManager::loadModels(const std::optional<fs::path>& baseFolder,
                                   const std::optional<MLModelConfiguration>& configuration,
                                   const DownloadProgressHandler& progressHandler) {
    if (configuration) {
        setMlConfiguration(*configuration);
    }
    UnifiedModels::fetchAndLoad(
        baseFolder, std::string(ModelNames::ParakeetUnified::offlineEncoderFile(encoderPrecision_)),
        encoderPrecision_ == UnifiedEncoderPrecision::fp16 ? "offline-fp16" : "offline",
        progressHandler, [&](const fs::path& folder) { loadModels(folder); });
}

void UnifiedAsrManager::loadModels(const fs::path& folder) {
    executor_.isolated([&] {
        logger_.info("Loading Parakeet Unified offline CoreML models from " + folder.string() +
                     "...");
        models_.load(
            folder, std::string(ModelNames::ParakeetUnified::offlineEncoderFile(encoderPrecision_)),
            encoderPrecision_, mlConfiguration_, logger_);
        // The decoder is built from the models just loaded, so this has to follow models_.load().
        // A reload replaces the decoder and extractor of the previous load.
        rnntDecoder_.emplace(models_.decoder, models_.jointDecision, config_);
        // The extractor is sized for one full window: at 16,000 samples a second, 15 s makes
        // 240,000 samples.
        melExtractor_.emplace(config_.melFeatures, config_.sampleRate * 15);
        vocabulary_.clear();
        for (const auto& [id, piece] : models_.tokenizer->vocabulary()) {
            // Tokenizer ids can be wider than the int keys used for merging. An id outside that
            // range is skipped, because the cast would change it and could make it collide with
            // another piece's id.
            if (id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max()) {
                vocabulary_.emplace(static_cast<int>(id), piece);
            }
        }
        // Both tables are derived from vocabulary_, so they are rebuilt after it is refilled and
        // match the ids of the current models.
        spliceSafeTokenIds_ = ChunkMerging::spliceSafeTokenIds(vocabulary_);
        caseVariantIds_ = ChunkMerging::caseVariantCanonicalIds(vocabulary_);
        logger_.info("Parakeet Unified offline models loaded (15 s window, 2 s overlap).");
    });
}

void UnifiedAsrManager::configureVocabularyBoosting(
    CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
    const std::optional<VocabularyRescorer::Config>& config) {
    // Counted before the move below, which may leave the terms empty.
    const std::size_t terms = vocabulary.terms.size();
    // Built before entering the executor: a throw here leaves the installed session alone, and
    // transcription is not held up while the session is prepared.
    auto session = std::make_shared<const VocabularyBoostingSession>(
        std::move(vocabulary), ctcModels,
        config.value_or(VocabularyBoostingSession::itnDefaultConfig()));
    executor_.isolated([&] {
        vocabularyBoosting_ = std::move(session);
        logger_.info("Vocabulary boosting configured with " + std::to_string(terms) + " terms");
    });
}

// --- Transcription ---

std::vector<ChunkToken> UnifiedAsrManager::transcribeWindow(std::span<const float> samples,
                                                            std::int64_t chunkStart,
                                                            std::int64_t chunkEnd) {
    if (!melExtractor_ || !models_.encoder || !rnntDecoder_) {
        throw ASRError::notInitialized();
    }
    const auto encoded =
        encodeUnifiedWindow(*models_.encoder, *melExtractor_,
                            samples.subspan(static_cast<std::size_t>(chunkStart),
                                            static_cast<std::size_t>(chunkEnd - chunkStart)),
                            window_);
    // Windows overlap and are decoded independently, so state left by the previous window must not
    // influence this one.
    rnntDecoder_->reset();
    std::vector<ChunkToken> tokens;
    // The last argument shifts window frames to recording frames. With 1,280-sample frames, a
    // window starting at sample 204,800 passes 160, so its frame 5 is stamped 165. The merge
    // compares windows on this common scale.
    for (const auto& emission : rnntDecoder_->decode(encoded.frames, 0, encoded.validFrames,
                                                     chunkStart / config_.frameSamples)) {
        tokens.push_back({.token = static_cast<int>(emission.token),
                          .timestamp = static_cast<int>(emission.frame),
                          .confidence = emission.prob,
                          .duration = 0});
    }
    return tokens;
}

std::vector<ChunkToken> UnifiedAsrManager::decodedTokens(std::span<const float> samples) {
    const auto count = static_cast<std::int64_t>(samples.size());
    std::vector<ChunkToken> merged;
    for (const std::int64_t start : layout_.chunkStarts(count)) {
        // The last window is cut at the end of the recording, so it may be shorter than the
        // others.
        const std::int64_t end = std::min(count, start + layout_.windowSamples());
        auto tokens = transcribeWindow(samples, start, end);
        // While nothing has been decoded yet, as after silent opening windows, the new tokens are
        // taken over as they are; otherwise they are merged into the result so far.
        merged = merged.empty() ? std::move(tokens)
                                : ChunkMerging::mergeChunks(merged, tokens, spliceSafeTokenIds_,
                                                            caseVariantIds_, overlapSeconds);
    }
    // Several tokens can share one frame, and the stable sort keeps them in decoding order; an
    // unstable one could scramble the pieces of a word.
    std::stable_sort(merged.begin(), merged.end(), [](const ChunkToken& a, const ChunkToken& b) {
        return a.timestamp < b.timestamp;
    });
    return collapseSeamWordDuplicates(std::move(merged), vocabulary_, overlapSeconds);
}

// Dereferences the tokenizer unchecked; callers test it first.
std::string UnifiedAsrManager::mergedText(const std::vector<ChunkToken>& merged) const {
    std::vector<std::int64_t> ids;
    ids.reserve(merged.size());
    for (const auto& token : merged) {
        ids.push_back(token.token);
    }
    return models_.tokenizer->decode(ids);
}

// Frame numbers become seconds through the frame length, for example 1,280 / 16,000 = 0.08 s. The
// recording's length is passed along to bound the timings.
std::vector<TokenTiming> UnifiedAsrManager::tokenTimings(const std::vector<ChunkToken>& merged,
                                                         std::int64_t sampleCount) const {
    const auto sampleRate = static_cast<double>(config_.sampleRate);
    return UnifiedTokenTimings::fromMergedTokens(
        merged, static_cast<double>(config_.frameSamples) / sampleRate,
        models_.tokenizer->vocabulary(), static_cast<double>(sampleCount) / sampleRate);
}

// Timings are worked out only when a session is installed, so plain transcription skips that cost.
std::string UnifiedAsrManager::rescoreIfConfigured(const std::string& text,
                                                   const std::vector<ChunkToken>& merged,
                                                   std::span<const float> samples) const {
    if (!vocabularyBoosting_ || !models_.tokenizer) {
        return text;
    }
    const auto timings = tokenTimings(merged, static_cast<std::int64_t>(samples.size()));
    const auto output = vocabularyBoosting_->rescore(text, timings, samples);
    return output ? output->text() : text;
}

// Must be called from inside the executor, as transcribe() and finish() do. The tokenizer is
// checked before decoding, so the error for unloaded models comes before any window is processed.
std::string UnifiedAsrManager::transcribeLocked(std::span<const float> samples) {
    if (!models_.tokenizer) {
        throw ASRError::notInitialized();
    }
    const auto merged = decodedTokens(samples);
    return rescoreIfConfigured(mergedText(merged), merged, samples);
}

std::string UnifiedAsrManager::transcribe(std::span<const float> samples) {
    return executor_.isolated([&] { return transcribeLocked(samples); });
}

UnifiedAsrManager::TranscriptionWithTimings UnifiedAsrManager::transcribeWithTimings(
    std::span<const float> samples) {
    return executor_.isolated([&] {
        if (!models_.tokenizer) {
            throw ASRError::notInitialized();
        }
        const auto merged = decodedTokens(samples);
        TranscriptionWithTimings result{
            .text = mergedText(merged),
            .tokenTimings = tokenTimings(merged, static_cast<std::int64_t>(samples.size()))};
        // Reuses the timings already in the result instead of calling rescoreIfConfigured(), which
        // would compute them a second time. Only the text is replaced.
        if (vocabularyBoosting_) {
            if (const auto output =
                    vocabularyBoosting_->rescore(result.text, result.tokenTimings, samples)) {
                result.text = output->text();
            }
        }
        return result;
    });
}

std::string UnifiedAsrManager::transcribe(const platform::audio::PCMBuffer& buffer) {
    std::vector<float> samples;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, samples);
    return transcribe(samples);
}

// --- The streaming interface ---

void UnifiedAsrManager::appendAudio(const platform::audio::PCMBuffer& buffer) {
    // Converted into a local buffer first, so a failed conversion adds nothing to the recording.
    // Concurrent callers' audio is joined in the order they reach the executor.
    std::vector<float> converted;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, converted);
    executor_.isolated([&] {
        bufferedSamples_.insert(bufferedSamples_.end(), converted.begin(), converted.end());
    });
}

void UnifiedAsrManager::processBufferedAudio() {}

std::string UnifiedAsrManager::finish() {
    return executor_.isolated([&] {
        std::string text = transcribeLocked(bufferedSamples_);
        // Cleared only after transcription has succeeded. By the time the callback runs, the
        // buffer is empty and the text stored, so an exception from the callback loses neither the
        // transcript nor this state.
        bufferedSamples_.clear();
        lastTranscript_ = text;
        if (partialCallback_) {
            partialCallback_(text);
        }
        return text;
    });
}

std::string UnifiedAsrManager::getPartialTranscript() {
    return executor_.isolated([&] { return lastTranscript_; });
}

// The buffer and text are emptied before the decoder is touched, so they are gone even when the
// decoder's reset throws.
void UnifiedAsrManager::reset() {
    executor_.isolated([&] {
        bufferedSamples_.clear();
        lastTranscript_.clear();
        if (rnntDecoder_) {
            rnntDecoder_->reset();
        }
    });
}

// Calls reset() from within the executor, which relies on the executor accepting nested calls. The
// boosting session, callback and stored configuration are kept for a later load.
void UnifiedAsrManager::cleanup() {
    executor_.isolated([&] {
        try {
            reset();
        } catch (const std::exception&) {
            // Releasing the models must not depend on a fresh decoder state.
        }
        models_.release();
        // Destroys the decoder held by the optional, unlike rnntDecoder_->reset(), which clears
        // its state. With it and the extractor gone, transcribeWindow() throws notInitialized
        // until models are loaded again.
        rnntDecoder_.reset();
        melExtractor_.reset();
        logger_.info("UnifiedAsrManager resources cleaned up");
    });
}

}  // namespace sonavex
