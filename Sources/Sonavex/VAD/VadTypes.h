#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/ML/MLModelConfiguration.h"

// The records of the Silero voice-activity detector: its settings, the recurrent state carried
// from chunk to chunk, the per-chunk result, speech segments and their settings, the streaming
// state and events, and its error.
namespace sonavex {

// The detector's audio: 16 kHz mono, one model call per 4096 samples (256 ms).
inline constexpr std::int64_t vadSampleRate = 16000;
inline constexpr std::int64_t vadChunkSize = 4096;

struct VadConfig {
    // A chunk is voice-active when its probability is at least this; it is also the speech
    // threshold of segmentation and streaming when they are given no explicit threshold.
    float defaultThreshold = 0.85f;
    // Carried along for callers; nothing reads it.
    bool debugMode = false;
    platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
};

// What the model needs besides the next chunk: its hidden and cell states and the samples
// that ended the previous chunk.
struct VadState {
    static constexpr std::size_t stateLength = 128;
    static constexpr std::size_t contextLength = 64;

    std::vector<float> hiddenState = std::vector<float>(stateLength, 0.0f);
    std::vector<float> cellState = std::vector<float>(stateLength, 0.0f);
    // The last 64 samples of the previous chunk, as the model saw it (brought to 4096).
    std::vector<float> context = std::vector<float>(contextLength, 0.0f);

    // Zeros throughout: the state before the first chunk.
    static VadState initial() { return {}; }

    bool operator==(const VadState&) const = default;
};

struct VadResult {
    float probability = 0;
    // The probability reached the manager's threshold (NaN never does).
    bool isVoiceActive = false;
    // Seconds from the start of the chunk's preparation to the end of its inference.
    double processingTime = 0;
    // The state to feed in with the next chunk.
    VadState outputState{};
};

// Failures of the voice-activity detector. `what()` is the description shown to people.
class VadError : public std::runtime_error {
  public:
    enum class Case { modelProcessingFailed, notInitialized, modelLoadingFailed };

    // "Model processing failed: " followed by the message.
    static VadError modelProcessingFailed(const std::string& message);
    // "VAD system not initialized".
    static VadError notInitialized();
    // "Failed to load VAD model".
    static VadError modelLoadingFailed();

    Case errorCase() const { return case_; }
    // modelProcessingFailed: the message; empty otherwise.
    const std::string& message() const { return message_; }

  private:
    VadError(Case errorCase, const std::string& description, std::string message = {});

    Case case_;
    std::string message_;
};

// How probabilities become speech: thresholds with hysteresis, minimum lengths, the split of
// over-long speech and padding. Durations are seconds of 16 kHz audio.
//
// The fields must lie in their ranges: every duration at least 0 (the maximum above 0, and
// positive infinity for no limit), `silenceThresholdForSplit` and `negativeThreshold` within
// 0 to 1, `negativeThresholdOffset` at least 0, and every finite duration small enough that
// its sample count fits 64 bits. validate() says whether they do.
struct VadSegmentationConfig {
    double minSpeechDuration = 0.15;
    // Silence that ends a speech segment.
    double minSilenceDuration = 0.75;
    // Longer speech is split.
    double maxSpeechDuration = 14.0;
    // Added before and after each segment.
    double speechPadding = 0.1;
    // A pause whose lowest probability is at most this is a preferred split point.
    float silenceThresholdForSplit = 0.3f;
    // The silence threshold, when set; otherwise it lies `negativeThresholdOffset` below the
    // speech threshold.
    std::optional<float> negativeThreshold{};
    float negativeThresholdOffset = 0.15f;
    // A pause must last longer than this to be remembered as a split point.
    double minSilenceAtMaxSpeech = 0.098;
    // When no pause is quiet enough, split at the longest pause (true) or the last (false).
    bool useMaxPossibleSilenceAtMaxSpeech = true;

    // Throws std::invalid_argument naming the first field out of its range.
    void validate() const;

    // The durations as 16 kHz sample counts, truncated toward zero.
    std::int64_t minSpeechSamples() const;
    std::int64_t minSilenceSamples() const;
    std::int64_t paddingSamples() const;
    std::int64_t minSilenceAtMaxSpeechSamples() const;
    // The longest speech before a split: the maximum less one chunk (4096) and twice the
    // padding, at least 0; none when the maximum is infinite.
    std::optional<std::int64_t> maxSpeechSamples() const;

    // The silence threshold for a speech threshold: the explicit one, or the base minus the
    // offset in 32-bit arithmetic, raised to 0.01 when that is at most 0.01.
    float effectiveNegativeThreshold(float baseThreshold) const;
    // The speech threshold: the manager's threshold without an explicit silence threshold,
    // otherwise the silence threshold plus the offset, at most 1.
    float speechThreshold(float managerThreshold) const;
};

// A stretch of speech in seconds from the start of the audio.
struct VadSegment {
    double startTime = 0;
    double endTime = 0;

    double duration() const { return endTime - startTime; }
    // The times as sample positions at the rate, rounded to the nearest sample (held to the
    // 64-bit range; NaN is 0).
    std::int64_t startSample(std::int64_t sampleRate) const;
    std::int64_t endSample(std::int64_t sampleRate) const;
    std::int64_t sampleCount(std::int64_t sampleRate) const;

    bool operator==(const VadSegment&) const = default;
};

// What a live stream carries from one chunk to the next; the caller owns it.
struct VadStreamState {
    VadState modelState = VadState::initial();
    // Inside speech.
    bool triggered = false;
    // The stream position from which the current silence is measured: the end of its first
    // silent chunk.
    std::optional<std::int64_t> tempEndSample{};
    // Samples fed so far.
    std::int64_t processedSamples = 0;

    static VadStreamState initial() { return {}; }

    bool operator==(const VadStreamState&) const = default;
};

struct VadStreamEvent {
    enum class Kind { speechStart, speechEnd };

    Kind kind = Kind::speechStart;
    // Stream position of the event.
    std::int64_t sampleIndex = 0;
    // Seconds, when the call asked for them.
    std::optional<double> time{};

    bool isStart() const { return kind == Kind::speechStart; }
    bool isEnd() const { return kind == Kind::speechEnd; }

    bool operator==(const VadStreamEvent&) const = default;
};

struct VadStreamResult {
    VadStreamState state{};
    std::optional<VadStreamEvent> event{};
    float probability = 0;
};

}  // namespace sonavex
