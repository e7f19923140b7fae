#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/System/UUID.h"
#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// How probabilities are averaged into a segment's activity.
enum class DiarizerActivityType { sigmoids, logits };

template <>
std::span<const DiarizerActivityType> allCases<DiarizerActivityType>();
// "sigmoids", "logits".
std::string_view toString(DiarizerActivityType type);

// The value summed for a probability: `sigmoids` the probability itself; `logits`
// ln(p ÷ (1 − p)) with p held to [1e-6, 0.999999] (NaN counts as 1e-6).
float evaluationFunction(DiarizerActivityType type, float probability);

// The settings of a diarization timeline. Seconds are stored as frames: seconds ÷ the frame
// duration, rounded halves away from zero. A default-constructed value is the default for one
// speaker slot and 0.08 s frames.
struct DiarizerTimelineConfig {
    // Speaker slots; predictions hold this many values per frame.
    std::int64_t numSpeakers = 1;
    float frameDurationSeconds = 0.08f;
    // A silent slot starts speaking above this value, and a speaking one stops below the offset.
    float onsetThreshold = 0.5f;
    float offsetThreshold = 0.5f;
    // Frames added before each onset and after each offset.
    std::int64_t onsetPadFrames = 0;
    std::int64_t offsetPadFrames = 0;
    // The shortest run kept, and the longest gap across which runs are merged, in frames.
    std::int64_t minFramesOn = 0;
    std::int64_t minFramesOff = 0;
    // Finalized frames kept; none keeps all, 0 keeps none.
    std::optional<std::int64_t> maxStoredFrames{};
    DiarizerActivityType activityType = DiarizerActivityType::sigmoids;
    // Whether segments are also recorded in the timeline's speakers.
    bool storeSegments = true;

    // The longest pad, minimum run or merged gap a timeline takes, and the most frames it
    // counts: far beyond any recording (2^40 frames of a millisecond are 35 years), and small
    // enough that frame numbers plus spans never leave 64 bits.
    static constexpr std::int64_t longestSpanFrames = std::int64_t{1} << 40;
    static constexpr std::int64_t mostFrames = std::int64_t{1} << 62;

    // An absent slot count is 1 and an absent frame duration 0.08 s. Throws
    // std::invalid_argument for a negative slot count.
    static DiarizerTimelineConfig frames(std::optional<std::int64_t> numSpeakers,
                                         std::optional<float> frameDurationSeconds,
                                         float onsetThreshold, float offsetThreshold,
                                         std::int64_t onsetPadFrames, std::int64_t offsetPadFrames,
                                         std::int64_t minFramesOn, std::int64_t minFramesOff,
                                         DiarizerActivityType activityType,
                                         std::optional<std::int64_t> maxStoredFrames,
                                         bool storeSegments);
    // The same with the four frame counts given in seconds, converted with the frame duration
    // (after its fallback). Throws std::invalid_argument also for a frame duration that is not
    // positive and finite, and for seconds whose frame count no integer holds.
    static DiarizerTimelineConfig seconds(
        std::optional<std::int64_t> numSpeakers, std::optional<float> frameDurationSeconds,
        float onsetThreshold, float offsetThreshold, float onsetPadSeconds, float offsetPadSeconds,
        float minDurationOn, float minDurationOff, DiarizerActivityType activityType,
        std::optional<std::int64_t> maxStoredFrames, bool storeSegments);
    // Thresholds 0.5, no pads, no minimum frames, all frames kept, sigmoids, segments stored.
    static DiarizerTimelineConfig defaultConfig(
        std::optional<std::int64_t> numSpeakers = std::nullopt,
        std::optional<float> frameDurationSeconds = std::nullopt);
    // The default for four slots of 0.08 s, built once.
    static const DiarizerTimelineConfig& sortformerDefault();

    float onsetPadSeconds() const {
        return frameDurationSeconds * static_cast<float>(onsetPadFrames);
    }
    float offsetPadSeconds() const {
        return frameDurationSeconds * static_cast<float>(offsetPadFrames);
    }
    float minDurationOn() const { return frameDurationSeconds * static_cast<float>(minFramesOn); }
    float minDurationOff() const { return frameDurationSeconds * static_cast<float>(minFramesOff); }
    // Each stores seconds ÷ the frame duration, rounded; std::invalid_argument when no integer
    // holds it (a frame duration of 0, say).
    void setOnsetPadSeconds(float seconds);
    void setOffsetPadSeconds(float seconds);
    void setMinDurationOn(float seconds);
    void setMinDurationOff(float seconds);

    // The frames `seconds` spans at this frame duration, rounded halves away from zero.
    std::int64_t framesOf(float seconds) const;

    // Throws std::invalid_argument for a negative slot count, and for pads or minimum frames
    // outside 0 to longestSpanFrames: a negative onset pad would end segments before they start.
    // A timeline refuses such a configuration when it is made.
    void validate() const;
};

// One speaker segment of a slot, in frames: [startFrame, endFrame). Equal when start, end and
// slot are; ordered by start, then end, then slot.
struct DiarizerSegment {
    std::int64_t speakerIndex = 0;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    bool isFinalized = false;
    // The mean activity of the frames counted.
    float activity = 0;

    DiarizerSegment(std::int64_t speakerIndex, std::int64_t startFrame, std::int64_t endFrame,
                    bool finalized, float frameDurationSeconds, float activity = 0);
    // The ends given in seconds, each stored as seconds ÷ the frame duration rounded halves away
    // from zero; std::invalid_argument when no integer holds one.
    static DiarizerSegment fromTimes(std::int64_t speakerIndex, float startTime, float endTime,
                                     bool finalized, float frameDurationSeconds,
                                     float activity = 0);

    // Fresh at every construction; copies keep it.
    const platform::system::UUID& id() const { return id_; }
    float frameDurationSeconds() const { return frameDurationSeconds_; }

    float startTime() const { return frameDurationSeconds_ * static_cast<float>(startFrame); }
    float endTime() const { return frameDurationSeconds_ * static_cast<float>(endFrame); }
    std::int64_t length() const { return endFrame - startFrame; }
    float duration() const { return frameDurationSeconds_ * static_cast<float>(length()); }
    // "Speaker " and the slot.
    std::string speakerLabel() const;

    // Touching segments overlap.
    bool overlaps(const DiarizerSegment& other) const;
    // Takes in the other's span; the activity becomes the length-weighted mean (0 when the
    // lengths add up to 0 or less).
    void absorb(const DiarizerSegment& other);
    void extendEnd(std::int64_t frame);
    void extendStart(std::int64_t frame);

    bool operator==(const DiarizerSegment& other) const;
    std::strong_ordering operator<=>(const DiarizerSegment& other) const;

  private:
    platform::system::UUID id_ = platform::system::UUID::random();
    float frameDurationSeconds_ = 0;
};

// One chunk of predictions a diarizer publishes: frame-major values, `numSpeakers` per frame
// (frame f, slot s at f × numSpeakers + s), finalized frames first, then tentative ones.
struct DiarizerChunkResult {
    std::vector<float> finalizedPredictions;
    std::int64_t finalizedFrameCount = 0;
    std::int64_t startFrame = 0;
    std::vector<float> tentativePredictions;
    std::int64_t tentativeFrameCount = 0;

    DiarizerChunkResult() = default;
    DiarizerChunkResult(std::int64_t startFrame, std::vector<float> finalizedPredictions,
                        std::int64_t finalizedFrameCount, std::vector<float> tentativePredictions,
                        std::int64_t tentativeFrameCount);

    std::int64_t tentativeStartFrame() const { return startFrame + finalizedFrameCount; }
    // The value of a slot in a frame counted from the chunk's first finalized (or tentative)
    // frame; 0 outside the chunk's frames and slots.
    float probability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const;
    float tentativeProbability(std::int64_t speaker, std::int64_t frame,
                               std::int64_t numSpeakers) const;
};

// What adding a chunk did: the segments it finalized, every tentative segment after it, and the
// chunk itself.
struct DiarizerTimelineUpdate {
    std::vector<DiarizerSegment> finalizedSegments;
    std::vector<DiarizerSegment> tentativeSegments;
    DiarizerChunkResult chunkResult;
};

// The segmenter's state of one slot, carried from block to block.
struct DiarizerTimelineSegmentScratch {
    static constexpr std::int64_t unset = std::numeric_limits<std::int64_t>::min();

    bool speaking = false;
    bool hasSegment = false;
    std::int64_t startFrame = unset;
    std::int64_t endFrame = unset;
    float activitySum = 0;
    std::int64_t activeFrameCount = 0;
    std::int64_t unmergedStartFrame = unset;
    float unmergedActivitySum = 0;
    std::int64_t unmergedActiveFrameCount = 0;

    bool operator==(const DiarizerTimelineSegmentScratch&) const = default;
};

// Which speakers a caller keeps when it resets a timeline.
enum class DiarizerKeptOnReset {
    nothing,
    namedSpeakers,
    allSpeakers,
    speakersWithoutSegments,
    speakersWithSegments
};

template <>
std::span<const DiarizerKeptOnReset> allCases<DiarizerKeptOnReset>();
std::string_view toString(DiarizerKeptOnReset kept);

// Predictions whose count is not a multiple of the slot count. `what()` is the message.
class DiarizerTimelineError : public std::runtime_error {
  public:
    enum class Case { misalignedFinalizedPredictions, misalignedTentativePredictions };

    static DiarizerTimelineError misalignedFinalizedPredictions(std::int64_t count,
                                                                std::int64_t numSpeakers);
    static DiarizerTimelineError misalignedTentativePredictions(std::int64_t count,
                                                                std::int64_t numSpeakers);

    Case errorCase() const { return case_; }
    std::int64_t count() const { return count_; }
    std::int64_t numSpeakers() const { return numSpeakers_; }

  private:
    DiarizerTimelineError(Case errorCase, const std::string& message, std::int64_t count,
                          std::int64_t numSpeakers);

    Case case_;
    std::int64_t count_;
    std::int64_t numSpeakers_;
};

}  // namespace sonavex
