/*
 * Turns a stream of audio buffers into text, one encoder window at a time. appendAudio() only
 * converts and stores; processBufferedAudio() and finish() encode the windows the windower
 * releases, decode their new frames and commit the tokens. With vocabulary boosting on, tokens
 * wait in vocabTimings_, their audio in vocabAudio_, until a segment is rescored into
 * rescoredTranscript_; otherwise they go straight to transcriptCache_. Both sample buffers, the
 * windower and the token times count from the same stream start, so they are reset together.
 * Models must be loaded before decoding, and stream state is changed inside executor_.isolated().
 */
#include "Sonavex/ASR/Parakeet/Unified/StreamingUnifiedAsrManager.h"

#include <algorithm>
#include <utility>

#include "Platform/Text/Trimming.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrUtils.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedTokenTimings.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedVocabSegments.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedWindowEncoding.h"
#include "Sonavex/ASR/Parakeet/WordTimings.h"
#include "Sonavex/ModelNames/ModelNamesStreaming.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLModelConfiguration;

namespace {

std::string trimmedSpacesAndTabs(std::string_view text) {
    return std::string(platform::text::trimmingCharacters(text, " \t"));
}

// Hands the config back so that the check can run in the constructor's initializer list, where an
// exception from it ends construction.
UnifiedConfig validated(const UnifiedConfig& config) {
    config.validate();
    return config;
}

}  // namespace

StreamingUnifiedAsrManager::StreamingUnifiedAsrManager(
    std::optional<MLModelConfiguration> configuration, UnifiedConfig config,
    UnifiedEncoderPrecision encoderPrecision)
    : config_(validated(config)),
      encoderPrecision_(encoderPrecision),
      windower_{.config = config},
      mlConfiguration_(configuration.value_or(UnifiedModels::defaultConfiguration())) {}

MLModelConfiguration StreamingUnifiedAsrManager::mlConfiguration() {
    return executor_.isolated([&] { return mlConfiguration_; });
}

void StreamingUnifiedAsrManager::setMlConfiguration(MLModelConfiguration configuration) {
    executor_.isolated([&] { mlConfiguration_ = std::move(configuration); });
}

std::string StreamingUnifiedAsrManager::displayName() {
    return "Parakeet Unified 0.6B (" + std::to_string(config_.latencyMs()) + "ms)";
}

void StreamingUnifiedAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
    executor_.isolated([&] { partialCallback_ = std::move(callback); });
}

// --- Loading ---

void StreamingUnifiedAsrManager::loadModels() {
    loadModels(std::nullopt, std::nullopt, {});
}

void StreamingUnifiedAsrManager::loadModels(
    const std::optional<fs::path>& baseFolder,
    const std::optional<MLModelConfiguration>& configuration,
    const DownloadProgressHandler& progressHandler) {
    // Stored before the fetch, because the folder overload called at its end reads
    // mlConfiguration_. The setting stays in force for later loads.
    if (configuration) {
        setMlConfiguration(*configuration);
    }
    const auto variant = encoderPrecision_ == UnifiedEncoderPrecision::fp16
                             ? std::optional<std::string>("fp16")
                             : std::nullopt;
    // The encoder's file name comes from the precision and the layout's suffix. The folder
    // overload builds it from the same expression; if the two differed, the file requested here
    // would not be the one it loads.
    UnifiedModels::fetchAndLoad(baseFolder,
                                ModelNames::ParakeetUnified::streamingEncoderFile(
                                    encoderPrecision_, config_.contextSuffix()),
                                variant, progressHandler,
                                [&](const fs::path& folder) { loadModels(folder); });
}

void StreamingUnifiedAsrManager::loadModels(const fs::path& folder) {
    executor_.isolated([&] {
        logger_.info("Loading Parakeet Unified CoreML models from " + folder.string() + "...");
        models_.load(folder,
                     ModelNames::ParakeetUnified::streamingEncoderFile(encoderPrecision_,
                                                                       config_.contextSuffix()),
                     encoderPrecision_, mlConfiguration_, logger_);
        // Both helpers are rebuilt after the load: the decoder is made from the models just
        // loaded, and the extractor is sized for one full window. Until then
        // requireDecodingModels() refuses to decode.
        rnntDecoder_.emplace(models_.decoder, models_.jointDecision, config_);
        melExtractor_.emplace(config_.melFeatures, config_.windowSamples());
        logger_.info("Parakeet Unified models loaded (latency " +
                     std::to_string(config_.latencyMs()) + "ms).");
    });
}

void StreamingUnifiedAsrManager::configureVocabularyBoosting(
    CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
    const std::optional<VocabularyRescorer::Config>& config) {
    // Read before the vocabulary is moved into the session below.
    const std::size_t terms = vocabulary.terms.size();
    // Building the session outside the executor keeps the isolated part short, and a failure here
    // leaves the earlier session and all text untouched.
    auto session = std::make_shared<const VocabularyBoostingSession>(
        std::move(vocabulary), ctcModels,
        config.value_or(VocabularyBoostingSession::itnDefaultConfig()));
    executor_.isolated([&] {
        vocabularyBoosting_ = std::move(session);
        // Starting at the end of the received stream gives the next sample the same position in
        // both buffers, which appendAudio() then keeps up.
        vocabAudio_.clear(samples_.globalEnd());
        // currentTranscript() stops reading transcriptCache_ once a session is set, so the text so
        // far moves to the settled part. It is not rescored.
        rescoredTranscript_ += transcriptCache_;
        transcriptCache_.clear();
        logger_.info("Vocabulary boosting configured with " + std::to_string(terms) + " terms");
    });
}

// --- Audio ---

void StreamingUnifiedAsrManager::appendAudio(const platform::audio::PCMBuffer& buffer) {
    // Conversion goes into a local vector first, so a failure leaves both buffers as they were and
    // they cannot get out of step.
    std::vector<float> converted;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, converted);
    executor_.isolated([&] {
        samples_.append(converted);
        if (vocabularyBoosting_) {
            vocabAudio_.append(converted);
        }
    });
}

void StreamingUnifiedAsrManager::requireDecodingModels() const {
    if (!melExtractor_ || !models_.encoder || !models_.decoder || !models_.jointDecision ||
        !rnntDecoder_) {
        throw ASRError::notInitialized();
    }
}

void StreamingUnifiedAsrManager::processBufferedAudio() {
    executor_.isolated([&] {
        requireDecodingModels();
        decodeWindows(false);
        maybeRescoreSegment(false);
    });
}

std::string StreamingUnifiedAsrManager::finish() {
    return executor_.isolated([&] {
        if (!models_.tokenizer) {
            throw ASRError::notInitialized();
        }
        requireDecodingModels();
        // Order matters: the final windows may still add tokens, and the forced rescoring must
        // include them before the transcript is read. Nothing is cleared here, so a new stream
        // needs reset() first.
        decodeWindows(true);
        maybeRescoreSegment(true);
        return currentTranscript();
    });
}

void StreamingUnifiedAsrManager::decodeWindows(bool isFinal) {
    // One large buffer can release several windows, so this runs until the windower has no further
    // plan.
    while (const auto plan = windower_.nextWindow(samples_.globalEnd(), isFinal)) {
        processWindow(*plan);
        // Trimming follows each window rather than the whole loop, which bounds the buffer during
        // a long backlog. It cannot come earlier, since processWindow() still reads these samples.
        trimSamples();
    }
}

void StreamingUnifiedAsrManager::processWindow(const UnifiedStreamingWindower::Plan& plan) {
    if (!melExtractor_ || !models_.encoder) {
        throw ASRError::notInitialized();
    }
    // Plans use stream positions, while the buffer is indexed from its first retained sample. With
    // globalStart() at 12,800, a window from 20,480 to 40,960 becomes 7,680 to 28,160.
    const std::int64_t start = plan.startSample - samples_.globalStart();
    const std::int64_t end = plan.endSample - samples_.globalStart();
    if (start < 0 || end > samples_.count()) {
        throw ASRError::processingFailed(
            "Streaming window out of range (trimmed too aggressively)");
    }
    const auto encoded =
        encodeUnifiedWindow(*models_.encoder, *melExtractor_,
                            samples_.samples().subspan(static_cast<std::size_t>(start),
                                                       static_cast<std::size_t>(end - start)),
                            window_);
    // Frames at the end that serve only as look-ahead are not decoded in this window. With 70 / 13
    // / 13 frames, 96 valid ones leave 83 usable; if the window starts at frame 10 and 80 frames
    // are already decoded, decoding covers 70 to 82.
    const std::int64_t usable = encoded.validFrames - plan.rightContextFrames;
    // Frames before the window's start that were never decoded are gone for good; the rest of
    // the window is decoded from its first frame on.
    const std::int64_t first = std::max<std::int64_t>(windower_.decodedFrames - plan.startFrame, 0);
    // The window brings no new frame. Returning here keeps decodedFrames from moving backwards,
    // which would decode frames twice.
    if (first >= usable) {
        return;
    }
    const auto emissions = rnntDecoder_->decode(encoded.frames, first, usable, plan.startFrame);
    // Advanced only after decode() has returned, so an exception leaves the count as it was. In
    // the example above it goes from 80 to 10 + 83 = 93.
    windower_.decodedFrames = plan.startFrame + usable;
    commit(emissions);
    // Called after commit(), so the text includes the new tokens, and still inside the isolated
    // block.
    if (!emissions.empty() && partialCallback_) {
        partialCallback_(currentTranscript());
    }
}

void StreamingUnifiedAsrManager::commit(
    const std::vector<UnifiedRnntDecoder::Emission>& emissions) {
    if (!models_.tokenizer) {
        return;
    }
    // Each token is given the length of one frame: at 1,280 samples and 16,000 Hz, frame 25 runs
    // from 2.00 to 2.08 seconds.
    const double frameSeconds =
        static_cast<double>(config_.frameSamples) / static_cast<double>(config_.sampleRate);
    for (const auto& emission : emissions) {
        const auto piece = models_.tokenizer->piece(emission.token);
        // An id for which the tokenizer has no piece adds neither text nor a timing.
        if (!piece) {
            continue;
        }
        const double start = static_cast<double>(emission.frame) * frameSeconds;
        TokenTiming timing{.token = UnifiedTokenTimings::tokenText(*piece),
                           .tokenId = static_cast<int>(emission.token),
                           .startTime = start,
                           .endTime = start + frameSeconds,
                           .confidence = emission.prob};
        // The two lists are emptied at different times: this one when the caller consumes it,
        // vocabTimings_ when a segment is rescored. The timing is moved only into the second,
        // after its last other use.
        UnifiedTokenTimings::appendClipped(pendingTokenTimings_, timing);
        if (vocabularyBoosting_) {
            UnifiedTokenTimings::appendClipped(vocabTimings_, std::move(timing));
        } else {
            transcriptCache_ += timing.token;
        }
    }
}

std::string StreamingUnifiedAsrManager::currentTranscript() const {
    if (!vocabularyBoosting_) {
        return trimmedSpacesAndTabs(transcriptCache_);
    }
    // Settled text comes first, then the tokens still waiting for rescoring, so the end of a
    // partial transcript may change later. Only the returned string is trimmed; the stored parts
    // keep the spaces that separate them.
    std::string text = rescoredTranscript_;
    for (const auto& timing : vocabTimings_) {
        text += timing.token;
    }
    return trimmedSpacesAndTabs(text);
}

std::string StreamingUnifiedAsrManager::getPartialTranscript() {
    return executor_.isolated([&] { return currentTranscript(); });
}

void StreamingUnifiedAsrManager::trimSamples() {
    // One full window before the consumed position is retained, since the next window may reach
    // back for left context. Early in a stream keepFrom is negative and nothing is dropped.
    const std::int64_t keepFrom = windower_.consumedSamples - config_.windowSamples();
    const std::int64_t excess = keepFrom - samples_.globalStart();
    if (excess > 0 && samples_.count() >= excess) {
        samples_.dropFront(excess);
    }
}

// --- Rescoring ---

void StreamingUnifiedAsrManager::maybeRescoreSegment(bool force) {
    if (!vocabularyBoosting_) {
        return;
    }
    // With no token waiting, only the last window's length of audio is kept, as a word not yet
    // decoded may begin in it. If less is held, the count is negative and dropFront() does
    // nothing.
    if (vocabTimings_.empty()) {
        vocabAudio_.dropFront(vocabAudio_.count() - config_.windowSamples());
        return;
    }
    const auto segmentSamples =
        static_cast<std::int64_t>(static_cast<double>(config_.sampleRate) * vocabSegmentSeconds_);
    // Segments are rescored only once enough audio has gathered, except at the end of the stream,
    // where no more will come.
    if (!force && vocabAudio_.count() < segmentSamples) {
        return;
    }
    const double sampleRate = static_cast<double>(config_.sampleRate);
    // The cut is the number of leading timings to settle now; the others stay pending.
    auto cut = UnifiedVocabSegments::vocabSegmentCut(vocabTimings_, force);
    // A single pending word gives no cut until the next word starts. When none has come for a
    // whole segment's length (speech stopped, the stream goes on), the word is rescored on its
    // own, or its audio and everything after it would be kept for as long as the silence lasts.
    if (!cut &&
        static_cast<double>(vocabAudio_.globalEnd()) / sampleRate - vocabTimings_.back().endTime >=
            vocabSegmentSeconds_) {
        cut = vocabTimings_.size();
    }
    if (!cut) {
        return;
    }
    // This is a view into vocabTimings_, so it must not be used after the erase below.
    const std::span<const TokenTiming> segment(vocabTimings_.data(), *cut);
    std::string text;
    for (const auto& timing : segment) {
        text += timing.token;
    }
    // The timings are shifted to count from the first sample in vocabAudio_, which is where the
    // audio passed to rescore() begins.
    const auto local = UnifiedVocabSegments::segmentLocalTimings(
        segment, static_cast<double>(vocabAudio_.globalStart()) / sampleRate);
    // The decoded text is the fallback. It stands when the local timings do not pair one to one
    // with the tokens, or when rescore() returns nothing.
    std::string rescored = text;
    if (local.size() == segment.size()) {
        if (const auto output = vocabularyBoosting_->rescore(text, local, vocabAudio_.samples())) {
            // A leading space in the decoded segment is put before the new text, or its first word
            // would run into the settled text.
            rescored = (text.starts_with(' ') ? " " : "") + output->text();
        }
    }
    rescoredTranscript_ += rescored;
    // The settled tokens leave the pending list before the callback below; otherwise
    // currentTranscript() would show them twice.
    vocabTimings_.erase(vocabTimings_.begin(),
                        vocabTimings_.begin() + static_cast<std::ptrdiff_t>(*cut));
    if (!vocabTimings_.empty()) {
        // Audio is kept from slightly before the next pending word. If that word starts at 12.0 s
        // and the pre-roll were 0.5 s, keepFrom is 11.5 × 16,000 = 184,000; a buffer starting at
        // 160,000 then drops 24,000 samples.
        const auto keepFrom = static_cast<std::int64_t>(
            (vocabTimings_.front().startTime - vocabPreRollSeconds_) * sampleRate);
        vocabAudio_.dropFront(keepFrom - vocabAudio_.globalStart());
    } else {
        vocabAudio_.dropFront(vocabAudio_.count());
    }
    // Unchanged text was already reported when its tokens were committed.
    if (rescored != text && partialCallback_) {
        partialCallback_(currentTranscript());
    }
}

// --- Results and lifecycle ---

std::vector<TokenTiming> StreamingUnifiedAsrManager::consumeTokenTimings() {
    return executor_.isolated([&] {
        // Each timing is handed out once. The tokens are those the decoder emitted; rescoring does
        // not alter this list.
        std::vector<TokenTiming> taken(pendingTokenTimings_.begin(), pendingTokenTimings_.end());
        pendingTokenTimings_.clear();
        return taken;
    });
}

std::vector<WordTiming> StreamingUnifiedAsrManager::consumeWordTimings() {
    // Drains the same list as consumeTokenTimings(), so timings taken by one call are gone for the
    // other.
    return buildWordTimings(consumeTokenTimings());
}

std::int64_t StreamingUnifiedAsrManager::retainedSamples() {
    return executor_.isolated([&] { return samples_.count(); });
}

std::int64_t StreamingUnifiedAsrManager::retainedRescoringSamples() {
    return executor_.isolated([&] { return vocabAudio_.count(); });
}

void StreamingUnifiedAsrManager::reset() {
    executor_.isolated([&] {
        // Positions and counters return to zero together, because window offsets are computed from
        // both. Models, the boosting session and the callback are kept for the next stream.
        samples_.clear(0);
        windower_.consumedSamples = 0;
        windower_.decodedFrames = 0;
        windower_.finalFlushEmitted = false;
        transcriptCache_.clear();
        pendingTokenTimings_.clear();
        rescoredTranscript_.clear();
        vocabTimings_.clear();
        vocabAudio_.clear(0);
        // The decoder comes last, so if its reset throws, the rest of the stream state is already
        // cleared.
        if (rnntDecoder_) {
            rnntDecoder_->reset();
        }
    });
}

void StreamingUnifiedAsrManager::cleanup() {
    executor_.isolated([&] {
        try {
            // This enters isolated() from within isolated(), so the executor has to allow nested
            // calls.
            reset();
        } catch (const std::exception&) {
            // Releasing the models must not depend on a fresh decoder state.
        }
        models_.release();
        // Empties the optional itself, unlike the rnntDecoder_->reset() above, which only restarts
        // the decoder. Decoding then throws notInitialized() until models are loaded again.
        rnntDecoder_.reset();
        melExtractor_.reset();
        logger_.info("StreamingUnifiedAsrManager resources cleaned up");
    });
}

}  // namespace sonavex
