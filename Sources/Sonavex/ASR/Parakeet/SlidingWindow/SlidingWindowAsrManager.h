#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/Concurrency/AsyncStream.h"
#include "Platform/Concurrency/DetachedTask.h"
#include "Platform/Time/Clock.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/VocabularyBoostingSession.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrConfig.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowPlanner.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowTranscript.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowTranscriptionUpdate.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/AudioSource.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Transcribes one live audio source while its audio arrives, by running the batch recognizer
// over overlapping windows (left context, centre chunk, right context; see
// SlidingWindowPlanner). Buffers in any format go in through streamAudio(); a recognition task
// converts them to 16 kHz mono, cuts the windows and has each decoded, continuing the decoder
// state and tokens of the windows before it. Each window's text is folded into a confirmed
// and a volatile transcript and published as a SlidingWindowTranscriptionUpdate; finish()
// decodes what remains and returns the final text. An optional vocabulary boosting session
// rescores every window against the user's terms.
//
// An actor: its calls, and the recognition task's work on each buffer, run one at a time.
// While a window is decoded or rescored the actor is released, so that reset(), cancel(),
// finish() and reading transcriptionUpdates() go on meanwhile; a window decoded across a
// reset() is dropped. Always held through a shared pointer: the recognition task holds the
// recognizer until it completes, which finish() or cancel() brings about.
//
// Calling order: make(), loadModels() (either form), optionally configureVocabularyBoosting()
// and transcriptionUpdates(), startStreaming() once, streamAudio() repeatedly, then finish()
// (or cancel()), and cleanup() when done. The input stream exists once per recognizer: after
// finish() or cancel() further buffers are dropped, and new audio needs a new recognizer.
class SlidingWindowAsrManager : public std::enable_shared_from_this<SlidingWindowAsrManager> {
  public:
    using UpdateStream = platform::concurrency::AsyncStream<SlidingWindowTranscriptionUpdate>;

    // Logs the configuration; nothing is validated before startStreaming().
    static std::shared_ptr<SlidingWindowAsrManager> make(SlidingWindowAsrConfig config = {});

    SlidingWindowAsrManager(const SlidingWindowAsrManager&) = delete;
    SlidingWindowAsrManager& operator=(const SlidingWindowAsrManager&) = delete;

    std::string volatileTranscript();
    std::string confirmedTranscript();
    // The source named at the start of the stream; the microphone before.
    AudioSource source();
    // The 16 kHz samples kept for windows still to come: from the start of the last window
    // decoded to the newest sample taken from the input, so at most a window and a chunk (26 s
    // with the presets) and what one buffer adds. Buffers already at 16 kHz mono are taken
    // when the window they complete is due, when a buffer that needs converting follows them,
    // or when the input ends.
    std::size_t retainedSamples();

    // Installs a session over the vocabulary and CTC models, replacing any earlier one. A
    // failure to build it propagates and leaves the installed session as it was.
    void configureVocabularyBoosting(
        CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
        const std::optional<VocabularyRescorer::Config>& config = std::nullopt);

    // Fetches the v3 batch models at int8 into `directory` (the default model folder when
    // none) unless present, loads them and installs them. Failures propagate.
    void loadModels(const std::optional<std::filesystem::path>& directory = std::nullopt,
                    const DownloadProgressHandler& progressHandler = {});
    // Installs a new batch recognizer with the bundle; the earlier one is dropped without
    // clean-up. When the bundle fails to load, the error propagates and the new, empty
    // recognizer stays installed.
    void loadModels(const AsrModels& models);

    // Validates the configuration (SlidingWindowAsrError invalidConfiguration), needs the
    // models (ASRError notInitialized), starts a fresh decoder state and token history and
    // starts the recognition task. Samples already received, the window position, both
    // transcripts and the count of decoded windows stay. Call once.
    void startStreaming(AudioSource source = AudioSource::microphone);

    // Queues the buffer for the recognition task and returns at once, without the actor; never
    // fails. A buffer that cannot be converted is logged and skipped by the task. Buffers that
    // need converting wake the task, which then takes every buffer waiting; those already at
    // 16 kHz mono wait until they complete a window.
    void streamAudio(platform::audio::PCMBuffer buffer);

    // A new stream of the updates of the windows decoded from now on. Only the most recently
    // made stream receives updates: making one ends the one before.
    UpdateStream transcriptionUpdates();

    // Ends the input, waits (with the actor released) for the recognition task to decode
    // what remains, and returns the final text: the batch recognizer's rendering of every
    // kept token when no boosting session is installed, else the confirmed and volatile
    // transcripts joined. Throws the task's failure, or the last window failure when no window
    // succeeded. State stays, so a second call returns the same text.
    std::string finish();

    // Starts the text and window state afresh without stopping streaming: the next samples
    // count from stream position 0. Buffers given before it that the recognition task has not
    // taken yet are dropped with the stream before it. Input, task, update stream, boosting
    // session, models and source stay.
    void reset();

    // Ends the input, cancels the recognition task without waiting for it and ends the
    // current update stream.
    void cancel();
    // cancel(), then cleans up and drops the batch recognizer; loading models brings the
    // recognizer back.
    void cleanup();

  private:
    // A buffer given to streamAudio(), with the stream it was given in.
    struct InputBuffer {
        platform::audio::PCMBuffer buffer;
        std::uint64_t streamGeneration;
    };
    using InputStream = platform::concurrency::AsyncStream<InputBuffer>;
    struct UpdateReceiver;

    SlidingWindowAsrManager(SlidingWindowAsrConfig config,
                            std::pair<InputStream, InputStream::Continuation> input);

    // The recognition task's body.
    void runRecognition();
    // Converts one input buffer and appends its samples, decoding the windows they complete;
    // false when the task is to end at once, without the flush.
    bool consume(const platform::audio::PCMBuffer& buffer);
    void appendSamplesAndProcess(std::span<const float> samples);
    void flushRemaining();
    // The retained samples of stream positions [start, end), as far as they are retained.
    std::span<const float> samplesBetween(std::int64_t start, std::int64_t end) const;
    std::size_t retainedSampleCount() const;
    // Cuts and decodes the window, then advances past it and trims the samples no later
    // window needs, unless a reset() came in meanwhile: the new stream starts where it says.
    void decodeWindow(const SlidingWindowPlanner::Window& window);
    void processWindow(std::span<const float> samples, std::int64_t windowStartSample,
                       bool isLastChunk);
    void updateTranscriptionState(const ASRResult& result, bool shouldConfirm);
    void recordWindowFailure(const std::exception_ptr& error);
    void attemptErrorRecovery(const SlidingWindowAsrError& error);
    void resetDecoderForRecovery();
    void publish(SlidingWindowTranscriptionUpdate update);
    // Samples received since the start or the last reset.
    std::int64_t receivedSamples() const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_{"SlidingWindowASR"};
    const AudioConverter audioConverter_{};
    // Each buffer is converted on its own, with the resampler made once for the stream.
    AudioConverter::BufferStream bufferConversion_;
    const SlidingWindowAsrConfig config_;
    const SlidingWindowPlanner planner_;
    InputStream inputSequence_;
    const InputStream::Continuation inputBuilder_;
    // Shared with the update streams' termination hooks, which reach it weakly.
    const std::shared_ptr<UpdateReceiver> updateContinuation_;
    std::shared_ptr<AsrManager> asrManager_;
    // The installed recognizer's decoder layers, kept so that a fresh decoder state never
    // waits for the recognizer while it decodes a window.
    int decoderLayers_ = 2;
    std::optional<platform::concurrency::DetachedTask<void>> recognizerTask_;
    AudioSource audioSource_ = AudioSource::microphone;
    std::optional<TdtDecoderState> decoderState_;
    int segmentIndex_ = 0;
    int lastProcessedFrame_ = 0;
    std::vector<int> accumulatedTokens_;
    // Global encoder frames of the kept tokens; -1 where a window gave no frame.
    std::vector<int> accumulatedTokenTimestamps_;
    std::optional<std::string> lastWindowRenderedLastWord_;
    // The retained samples, after the first `droppedSamples_` of the buffer, which no window
    // needs any more: they are let go by moving the rest to the front only when an append would
    // outgrow the buffer, rather than every window.
    std::vector<float> sampleBuffer_;
    std::size_t droppedSamples_ = 0;
    // Stream position of the first retained sample.
    std::int64_t bufferStartIndex_ = 0;
    std::int64_t nextWindowCenterStart_ = 0;
    SlidingWindowTranscript transcript_;
    std::optional<platform::time::Clock::TimePoint> startTime_;
    int processedChunks_ = 0;
    int failedWindowCount_ = 0;
    std::optional<SlidingWindowAsrError> lastWindowError_;
    std::shared_ptr<const VocabularyBoostingSession> vocabularyBoosting_;
    // Moves on at every reset(), so that a window whose decoding spanned one is dropped, and so
    // is a buffer given before one. Read by streamAudio() without the actor.
    std::atomic<std::uint64_t> streamGeneration_ = 0;
};

}  // namespace sonavex
