#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrManager.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <mutex>
#include <string_view>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Errors/Error.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/Download/RetryPolicy.h"

namespace sonavex {

namespace {

using platform::time::now;

using platform::text::fixedDecimal;
using platform::text::shortestDecimal;
using Clock = platform::time::Clock;

double secondsBetween(Clock::TimePoint start, Clock::TimePoint end) {
    return std::chrono::duration<double>(end - start).count();
}

// What recovering from each failure does: an info line when the stream can go on, an error
// line when it cannot, and for a failed window a fresh decoder state.
struct RecoveryAction {
    SlidingWindowAsrError::Case errorCase;
    bool recoverable;
    std::string_view message;
    bool renewsDecoderState;
};

constexpr RecoveryAction recoveryActions[] = {
    {SlidingWindowAsrError::Case::streamAlreadyExists, false,
     "Stream already exists - cannot recover automatically", false},
    {SlidingWindowAsrError::Case::audioBufferProcessingFailed, true,
     "Recovering from audio buffer error", false},
    {SlidingWindowAsrError::Case::audioConversionFailed, true,
     "Recovering from audio conversion error", false},
    {SlidingWindowAsrError::Case::modelProcessingFailed, true,
     "Recovering from model processing error - resetting decoder state", true},
    {SlidingWindowAsrError::Case::invalidConfiguration, false,
     "Configuration error cannot be recovered automatically", false},
    {SlidingWindowAsrError::Case::modelsNotLoaded, false,
     "Models not loaded - cannot recover automatically", false},
    {SlidingWindowAsrError::Case::bufferOverflow, true, "Buffer overflow handled automatically",
     false},
};

// Nothing but white space and line breaks.
bool isBlank(std::string_view text) {
    const auto scalars = platform::text::unicodeScalars(text);
    return std::all_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
        return platform::text::isSeparator(scalar) || (scalar >= U'\t' && scalar <= U'\r') ||
               scalar == U'\u0085';
    });
}

}  // namespace

// The receiver of published updates. It has a lock of its own rather than the actor's, so
// that an update stream that ends (its consumer went away, or a newer stream replaced it) can
// let go of its continuation at once, from whatever thread ends it, without waiting for a
// window being decoded. Each continuation is known by its serial number: an ending stream
// clears only its own, never a newer one.
struct SlidingWindowAsrManager::UpdateReceiver {
    std::mutex mutex;
    std::optional<UpdateStream::Continuation> continuation;
    std::uint64_t serial = 0;

    std::optional<UpdateStream::Continuation> current() {
        std::lock_guard lock(mutex);
        return continuation;
    }
};

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrManager::make(
    SlidingWindowAsrConfig config) {
    return std::shared_ptr<SlidingWindowAsrManager>(
        new SlidingWindowAsrManager(std::move(config), InputStream::makeStream()));
}

SlidingWindowAsrManager::SlidingWindowAsrManager(
    SlidingWindowAsrConfig config, std::pair<InputStream, InputStream::Continuation> input)
    : config_(std::move(config)),
      planner_(config_),
      inputSequence_(std::move(input.first)),
      inputBuilder_(std::move(input.second)),
      updateContinuation_(std::make_shared<UpdateReceiver>()) {
    logger_.info("Initialized SlidingWindowAsrManager with config: chunk=" +
                 shortestDecimal(config_.chunkSeconds) +
                 "s left=" + shortestDecimal(config_.leftContextSeconds) +
                 "s right=" + shortestDecimal(config_.rightContextSeconds) + "s");
}

std::string SlidingWindowAsrManager::volatileTranscript() {
    return executor_.isolated([&] { return transcript_.volatileText; });
}

std::string SlidingWindowAsrManager::confirmedTranscript() {
    return executor_.isolated([&] { return transcript_.confirmedText; });
}

AudioSource SlidingWindowAsrManager::source() {
    return executor_.isolated([&] { return audioSource_; });
}

std::size_t SlidingWindowAsrManager::retainedSamples() {
    return executor_.isolated([&] { return retainedSampleCount(); });
}

void SlidingWindowAsrManager::configureVocabularyBoosting(
    CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
    const std::optional<VocabularyRescorer::Config>& config) {
    const std::size_t termCount = vocabulary.terms.size();
    auto session =
        std::make_shared<const VocabularyBoostingSession>(std::move(vocabulary), ctcModels, config);
    executor_.isolated([&] {
        vocabularyBoosting_ = std::move(session);
        logger_.info("Vocabulary boosting configured with " + std::to_string(termCount) +
                     " terms (isLargeVocab: " + (termCount > 10 ? "true" : "false") + ")");
    });
}

void SlidingWindowAsrManager::loadModels(const std::optional<std::filesystem::path>& directory,
                                         const DownloadProgressHandler& progressHandler) {
    logger_.info("Loading ASR models...");
    const auto folder = AsrModels::download(directory, false, AsrModelVersion::v3,
                                            ParakeetEncoderPrecision::int8, progressHandler);
    const auto models =
        AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8,
                        std::nullopt, progressHandler);
    loadModels(models);
}

void SlidingWindowAsrManager::loadModels(const AsrModels& models) {
    executor_.isolated([&] {
        logger_.info("Loading SlidingWindowAsrManager with provided models");
        asrManager_ = AsrManager::make(config_.asrConfig());
        // The new recognizer stays installed, empty, when the bundle fails to load.
        decoderLayers_ = asrManager_->decoderLayerCount();
        asrManager_->loadModels(models);
        decoderLayers_ = asrManager_->decoderLayerCount();
        logger_.info("SlidingWindowAsrManager loaded successfully");
    });
}

void SlidingWindowAsrManager::startStreaming(AudioSource source) {
    executor_.isolated([&] {
        config_.validate();
        if (!asrManager_) {
            throw ASRError::notInitialized();
        }
        logger_.info("Starting sliding-window ASR engine for source: " +
                     std::string(toString(source)) + "...");
        audioSource_ = source;
        decoderState_ = TdtDecoderState::make(decoderLayers_);
        segmentIndex_ = 0;
        lastProcessedFrame_ = 0;
        accumulatedTokens_.clear();
        accumulatedTokenTimestamps_.clear();
        lastWindowRenderedLastWord_.reset();
        failedWindowCount_ = 0;
        lastWindowError_.reset();
        startTime_ = now();
        // Room for the most the stream retains (see retainedSamples()) and a chunk more, so
        // that the samples are never moved to a larger buffer while the stream runs. The
        // samples no window needs are then let go about once a window, while the window just
        // decoded is still in the cache; more room would only spread the writes over memory
        // the cache no longer holds.
        sampleBuffer_.reserve(
            static_cast<std::size_t>(config_.windowSamples() + 2 * planner_.chunkSamples()));
        recognizerTask_ = platform::concurrency::startDetached(
            [self = shared_from_this()] { self->runRecognition(); });
        logger_.info("Sliding-window ASR engine started successfully");
    });
}

void SlidingWindowAsrManager::streamAudio(platform::audio::PCMBuffer buffer) {
    // A buffer already at 16 kHz mono is only copied, so it may wait with the others like it
    // until the window they complete is due: the recognition task then wakes once a window
    // rather than for every buffer. A buffer to be converted wakes the task at once, so that
    // conversion keeps pace with the input and finish() finds next to nothing left to convert.
    const std::size_t weight = audioConverter_.isTargetFormat(buffer.format())
                                   ? static_cast<std::size_t>(buffer.frameLength())
                                   : InputStream::wakesAnyWait;
    inputBuilder_.yield({std::move(buffer), streamGeneration_.load()}, weight);
}

SlidingWindowAsrManager::UpdateStream SlidingWindowAsrManager::transcriptionUpdates() {
    auto [stream, continuation] = UpdateStream::makeStream();
    std::optional<UpdateStream::Continuation> replaced;
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(updateContinuation_->mutex);
        replaced = std::exchange(updateContinuation_->continuation, continuation);
        serial = ++updateContinuation_->serial;
    }
    continuation.onTermination(
        [receiver = std::weak_ptr<UpdateReceiver>(updateContinuation_), serial] {
            const auto strong = receiver.lock();
            if (!strong) {
                return;
            }
            std::optional<UpdateStream::Continuation> own;
            std::lock_guard lock(strong->mutex);
            if (strong->serial == serial) {
                own = std::exchange(strong->continuation, std::nullopt);
            }
        });
    // Dropped outside the lock: ending the older stream runs its termination hook.
    replaced.reset();
    return stream;
}

std::string SlidingWindowAsrManager::finish() {
    return executor_.isolated([&] {
        logger_.info("Finishing sliding-window ASR...");
        inputBuilder_.finish();
        if (recognizerTask_) {
            const auto task = *recognizerTask_;
            try {
                // The task needs the actor for every buffer and window it has left.
                executor_.suspendIsolation([&] { task.future().get(); });
            } catch (...) {
                logger_.error(
                    "Recognition task failed: " +
                    platform::Error::from(std::current_exception()).localizedDescription());
                throw;
            }
        }
        if (processedChunks_ == 0 && lastWindowError_) {
            logger_.error("All " + std::to_string(failedWindowCount_) +
                          " window(s) failed to process; throwing last error instead of "
                          "returning an empty transcript");
            throw *lastWindowError_;
        }
        if (failedWindowCount_ > 0) {
            logger_.warning(std::to_string(failedWindowCount_) +
                            " window(s) failed during streaming; transcript may be missing "
                            "segments");
        }
        const std::string text =
            !vocabularyBoosting_ && !accumulatedTokens_.empty() && asrManager_
                ? asrManager_->convertTokensToText(accumulatedTokens_)
                : appendingVolatile(transcript_.confirmedText, transcript_.volatileText);
        logger_.info("Final transcription: " +
                     std::to_string(platform::text::graphemeClusters(text).size()) + " characters");
        return text;
    });
}

void SlidingWindowAsrManager::reset() {
    executor_.isolated([&] {
        transcript_ = {};
        processedChunks_ = 0;
        failedWindowCount_ = 0;
        lastWindowError_.reset();
        startTime_ = now();
        sampleBuffer_.clear();
        droppedSamples_ = 0;
        bufferStartIndex_ = 0;
        nextWindowCenterStart_ = 0;
        if (asrManager_) {
            decoderState_ = TdtDecoderState::make(decoderLayers_);
        }
        segmentIndex_ = 0;
        lastProcessedFrame_ = 0;
        accumulatedTokens_.clear();
        accumulatedTokenTimestamps_.clear();
        lastWindowRenderedLastWord_.reset();
        ++streamGeneration_;
        logger_.info("SlidingWindowAsrManager reset for source: " +
                     std::string(toString(audioSource_)));
    });
}

void SlidingWindowAsrManager::cancel() {
    executor_.isolated([&] {
        inputBuilder_.finish();
        if (recognizerTask_) {
            recognizerTask_->cancel();
        }
        if (const auto receiver = updateContinuation_->current()) {
            receiver->finish();
        }
        logger_.info("SlidingWindowAsrManager cancelled");
    });
}

void SlidingWindowAsrManager::cleanup() {
    executor_.isolated([&] {
        cancel();
        if (asrManager_) {
            asrManager_->cleanup();
            asrManager_.reset();
        }
        logger_.info("SlidingWindowAsrManager resources cleaned up");
    });
}

// --- The recognition task ---

void SlidingWindowAsrManager::runRecognition() {
    executor_.isolated([&] { logger_.info("Recognition task started, waiting for audio..."); });
    // Waiting for buffers holds no actor; the input ends with finish() or cancel(), or for this
    // task once it is cancelled. The task waits for the samples the next window still needs,
    // as streamAudio() weighs them, and takes every buffer waiting at once. A reset() while it
    // waits can only make the next window need more: the first window of a stream needs the
    // most. The buffers given before a reset() belong to the stream it ended and are dropped,
    // even those taken before it, so that they only ever wake the task early.
    std::vector<InputBuffer> buffers;
    std::size_t awaitedSamples = 0;
    while (inputSequence_.nextBatch(buffers, awaitedSamples)) {
        const bool goesOn = executor_.isolated([&] {
            for (const auto& input : buffers) {
                if (input.streamGeneration != streamGeneration_) {
                    continue;
                }
                if (!consume(input.buffer)) {
                    return false;
                }
            }
            awaitedSamples = static_cast<std::size_t>(
                planner_.samplesUntilRegularWindow(nextWindowCenterStart_, receivedSamples()));
            return true;
        });
        if (!goesOn) {
            return;
        }
    }
    executor_.isolated([&] {
        flushRemaining();
        logger_.info("Recognition task completed");
    });
}

bool SlidingWindowAsrManager::consume(const platform::audio::PCMBuffer& buffer) {
    std::span<const float> samples;
    try {
        samples = audioConverter_.resampleBuffer(buffer, bufferConversion_);
    } catch (...) {
        const auto error = std::current_exception();
        if (RetryPolicy::isCancellation(error) || platform::concurrency::isCurrentTaskCancelled()) {
            return false;
        }
        const auto wrapped = SlidingWindowAsrError::audioBufferProcessingFailed(error);
        logger_.error("Audio buffer processing error: " + std::string(wrapped.what()));
        attemptErrorRecovery(wrapped);
        return true;
    }
    appendSamplesAndProcess(samples);
    return true;
}

std::size_t SlidingWindowAsrManager::retainedSampleCount() const {
    return sampleBuffer_.size() - droppedSamples_;
}

std::int64_t SlidingWindowAsrManager::receivedSamples() const {
    return bufferStartIndex_ + static_cast<std::int64_t>(retainedSampleCount());
}

void SlidingWindowAsrManager::appendSamplesAndProcess(std::span<const float> samples) {
    if (droppedSamples_ > 0 && sampleBuffer_.size() + samples.size() > sampleBuffer_.capacity()) {
        sampleBuffer_.erase(sampleBuffer_.begin(),
                            sampleBuffer_.begin() + static_cast<std::ptrdiff_t>(droppedSamples_));
        droppedSamples_ = 0;
    }
    sampleBuffer_.insert(sampleBuffer_.end(), samples.begin(), samples.end());
    while (const auto window = planner_.regularWindow(nextWindowCenterStart_, receivedSamples())) {
        decodeWindow(*window);
    }
}

void SlidingWindowAsrManager::flushRemaining() {
    while (const auto window = planner_.flushWindow(nextWindowCenterStart_, receivedSamples())) {
        decodeWindow(*window);
    }
}

std::span<const float> SlidingWindowAsrManager::samplesBetween(std::int64_t start,
                                                               std::int64_t end) const {
    const std::span<const float> retained =
        std::span<const float>(sampleBuffer_).subspan(droppedSamples_);
    const auto size = static_cast<std::int64_t>(retained.size());
    const auto from = std::clamp<std::int64_t>(start - bufferStartIndex_, 0, size);
    const auto to = std::clamp<std::int64_t>(end - bufferStartIndex_, from, size);
    return retained.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void SlidingWindowAsrManager::decodeWindow(const SlidingWindowPlanner::Window& window) {
    const std::uint64_t generation = streamGeneration_;
    processWindow(samplesBetween(window.start, window.end), window.start, window.isLastChunk);
    if (generation != streamGeneration_) {
        return;
    }
    nextWindowCenterStart_ = window.nextCenterStart;
    const std::int64_t dropped = planner_.keepFrom(nextWindowCenterStart_) - bufferStartIndex_;
    if (dropped > 0 && dropped <= static_cast<std::int64_t>(retainedSampleCount())) {
        droppedSamples_ += static_cast<std::size_t>(dropped);
        bufferStartIndex_ += dropped;
    }
}

// --- One window ---

void SlidingWindowAsrManager::processWindow(std::span<const float> samples,
                                            std::int64_t windowStartSample, bool isLastChunk) {
    const auto started = now();
    if (!decoderState_) {
        logger_.error("Decoder state not initialized");
        return;
    }
    if (!asrManager_) {
        return;
    }
    const auto recognizer = asrManager_;
    const std::uint64_t generation = streamGeneration_;
    const int frameOffset = SlidingWindowPlanner::frameOffset(windowStartSample);
    // What the decoding reads is copied, since other calls may change the actor's state while
    // the actor is released.
    TdtDecoderState state = *decoderState_;
    const auto continued = static_cast<std::ptrdiff_t>(
        SlidingWindowPlanner::firstContinuedToken(accumulatedTokenTimestamps_, windowStartSample));
    const std::vector<int> previousTokens(accumulatedTokens_.begin() + continued,
                                          accumulatedTokens_.end());
    const std::vector<int> previousFrames(accumulatedTokenTimestamps_.begin() + continued,
                                          accumulatedTokenTimestamps_.end());
    // The decoding and the rescoring read the window where the retained samples keep it:
    // while the actor is released only reset() changes them, and it empties the buffer
    // without freeing it or writing over it; the window is dropped after a reset anyway. Only
    // this task appends.
    AsrManager::ChunkTranscription chunk;
    try {
        chunk = executor_.suspendIsolation([&] {
            return recognizer->transcribeChunk(samples, state, previousTokens,
                                               std::span<const int>(previousFrames), frameOffset,
                                               isLastChunk, config_.language);
        });
    } catch (...) {
        if (generation == streamGeneration_) {
            recordWindowFailure(std::current_exception());
        }
        return;
    }
    if (generation != streamGeneration_) {
        return;
    }
    decoderState_ = std::move(state);

    // The seam: trailing earlier tokens that this window decoded again are withdrawn, with
    // their text.
    const int retaken = chunk.droppedPreviousTokens;
    if (retaken > 0 && static_cast<std::size_t>(retaken) < accumulatedTokens_.size()) {
        const auto firstRetaken = accumulatedTokens_.end() - retaken;
        const std::vector<int> removed(firstRetaken, accumulatedTokens_.end());
        accumulatedTokens_.erase(firstRetaken, accumulatedTokens_.end());
        const auto retakenFrames =
            std::min(static_cast<std::size_t>(retaken), accumulatedTokenTimestamps_.size());
        accumulatedTokenTimestamps_.resize(accumulatedTokenTimestamps_.size() - retakenFrames);
        takeBackSeam(transcript_, recognizer->convertTokensToText(removed),
                     lastWindowRenderedLastWord_);
    }

    const auto globalFrames =
        SlidingWindowPlanner::applyGlobalFrameOffset(chunk.timestamps, windowStartSample);
    const std::string text = recognizer->convertTokensToText(chunk.tokens);
    const auto timings =
        recognizer->createTokenTimings(chunk.tokens, globalFrames, chunk.confidences);
    const float confidence = recognizer->calculateConfidence(static_cast<int>(chunk.tokens.size()),
                                                             isBlank(text), chunk.confidences);
    ASRResult result{
        .text = text,
        .confidence = confidence,
        .duration = static_cast<double>(samples.size()) / recognizer->config().sampleRate,
        .processingTime = secondsBetween(started, now()),
        .tokenTimings = timings,
    };

    accumulatedTokens_.insert(accumulatedTokens_.end(), chunk.tokens.begin(), chunk.tokens.end());
    const std::size_t framed = std::min(globalFrames.size(), chunk.tokens.size());
    accumulatedTokenTimestamps_.insert(accumulatedTokenTimestamps_.end(), globalFrames.begin(),
                                       globalFrames.begin() + static_cast<std::ptrdiff_t>(framed));
    accumulatedTokenTimestamps_.resize(
        accumulatedTokenTimestamps_.size() + (chunk.tokens.size() - framed), -1);
    const int highestFrame =
        globalFrames.empty() ? 0 : *std::max_element(globalFrames.begin(), globalFrames.end());
    lastProcessedFrame_ = std::max(lastProcessedFrame_, highestFrame);
    ++segmentIndex_;
    ++processedChunks_;
    logger_.debug("Chunk " + std::to_string(processedChunks_) + ": '" + text + "' (" +
                  fixedDecimal(result.processingTime, 3) + "s)");

    const double receivedSeconds =
        static_cast<double>(receivedSamples()) / ASRConstants::sampleRate;
    const bool shouldConfirm = receivedSeconds >= config_.minContextForConfirmation &&
                               static_cast<double>(confidence) >= config_.confirmationThreshold;

    std::string boostedText = text;
    std::vector<VocabularyRescorer::RescoringResult> appliedReplacements;
    if (const auto session = vocabularyBoosting_) {
        // The spotter hears the window's own samples, so its timings start with the window.
        const auto windowTimings =
            recognizer->createTokenTimings(chunk.tokens, chunk.timestamps, chunk.confidences);
        const auto output = executor_.suspendIsolation(
            [&] { return session->rescore(text, windowTimings, samples); });
        if (generation != streamGeneration_) {
            return;
        }
        result.ctcDetectedTerms = std::vector<std::string>{};
        if (output) {
            std::vector<std::string> appliedTerms;
            for (const auto& replacement : output->replacements()) {
                if (replacement.shouldReplace) {
                    appliedReplacements.push_back(replacement);
                    if (replacement.replacementWord) {
                        appliedTerms.push_back(*replacement.replacementWord);
                    }
                }
            }
            boostedText = output->text();
            result.ctcDetectedTerms = output->detectedTerms;
            if (!appliedTerms.empty()) {
                result.ctcAppliedTerms = std::move(appliedTerms);
            }
        }
        result.text = boostedText;
    }

    updateTranscriptionState(result, shouldConfirm);
    lastWindowRenderedLastWord_ = renderedLastWord(text, boostedText, appliedReplacements);
    publish({
        .text = boostedText,
        .isConfirmed = shouldConfirm,
        .confidence = confidence,
        .timestamp = now(),
        .tokenIds = chunk.tokens,
        .tokenTimings = timings,
        .ctcDetectedTerms = result.ctcDetectedTerms,
        .ctcAppliedTerms = result.ctcAppliedTerms,
    });
}

void SlidingWindowAsrManager::updateTranscriptionState(const ASRResult& result,
                                                       bool shouldConfirm) {
    const double receivedSeconds =
        static_cast<double>(receivedSamples()) / ASRConstants::sampleRate;
    foldWindow(transcript_, result.text, shouldConfirm);
    if (shouldConfirm) {
        logger_.debug("CONFIRMED (" + shortestDecimal(result.confidence) + ", " +
                      fixedDecimal(receivedSeconds, 1) +
                      "s context): promoted to confirmed; new volatile '" + result.text + "'");
        return;
    }
    const std::string reason =
        receivedSeconds < config_.minContextForConfirmation
            ? "insufficient context (" + fixedDecimal(receivedSeconds, 1) + "s)"
            : "low confidence";
    logger_.debug("VOLATILE (" + shortestDecimal(result.confidence) + "): " + reason +
                  " - updated volatile '" + result.text + "'");
}

void SlidingWindowAsrManager::publish(SlidingWindowTranscriptionUpdate update) {
    if (const auto receiver = updateContinuation_->current()) {
        receiver->yield(std::move(update));
    }
}

// --- Failures ---

void SlidingWindowAsrManager::recordWindowFailure(const std::exception_ptr& error) {
    if (RetryPolicy::isCancellation(error) || platform::concurrency::isCurrentTaskCancelled()) {
        return;
    }
    ++failedWindowCount_;
    lastWindowError_ = SlidingWindowAsrError::modelProcessingFailed(error);
    logger_.error("Model processing error (window failure #" + std::to_string(failedWindowCount_) +
                  "): " + lastWindowError_->what());
    attemptErrorRecovery(*lastWindowError_);
}

void SlidingWindowAsrManager::attemptErrorRecovery(const SlidingWindowAsrError& error) {
    logger_.warning("Attempting error recovery for: " + error.caseDescription());
    const auto action = std::find_if(
        std::begin(recoveryActions), std::end(recoveryActions),
        [&](const RecoveryAction& candidate) { return candidate.errorCase == error.errorCase(); });
    if (action->recoverable) {
        logger_.info(action->message);
    } else {
        logger_.error(action->message);
    }
    if (action->renewsDecoderState) {
        resetDecoderForRecovery();
    }
}

void SlidingWindowAsrManager::resetDecoderForRecovery() {
    if (!asrManager_) {
        return;
    }
    decoderState_ = TdtDecoderState::make(decoderLayers_);
    logger_.info("Successfully reset decoder state during error recovery");
}

}  // namespace sonavex
