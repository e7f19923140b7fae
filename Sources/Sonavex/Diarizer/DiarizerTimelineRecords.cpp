/*
 * Builds and checks the plain values a diarization timeline works with: its settings, its
 * segments, the prediction chunks fed to it and the error for misaligned counts. Times in seconds
 * reach frame counts through one rounding helper, so settings and segment ends round alike. The
 * settings factories refuse a bad slot count at once but store pads and minimum runs as given,
 * leaving their range to validate. Reads of a chunk go through one bounds-checked lookup that
 * answers 0 outside the data. Nothing here takes a lock; the only shared state is constant.
 */
#include "Sonavex/Diarizer/DiarizerTimelineRecords.h"

#include <algorithm>
#include <cmath>

#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

constexpr float fallbackFrameDuration = 0.08f;

// Seconds ÷ frame duration, divided in single precision as the settings are kept, rounded halves
// away from zero; refused when no 64-bit integer holds it (so the conversion is always defined).
std::int64_t roundedFrames(float seconds, float frameDuration) {
    // The float quotient is only then widened, so the rounding sees the single-precision result:
    // 0.2 s at 0.08 s a frame gives 2.5 and becomes 3 frames, while 0.5 s gives 6.25 and becomes
    // 6. A negative time rounds the same way, -2.5 to -3, and is not refused here.
    const double quotient = seconds / frameDuration;
    const double rounded = std::round(quotient);
    if (!ConfigChecks::fitsInt64(rounded)) {
        throw std::invalid_argument("a span of " + std::to_string(quotient) +
                                    " frames is not a frame count");
    }
    return static_cast<std::int64_t>(rounded);
}

std::invalid_argument slotsRefused(const ConfigChecks::OutOfRange& fault) {
    return std::invalid_argument("a timeline cannot have " + std::to_string(fault.value) +
                                 " speaker slots");
}

// Handed to the range check as the maker of its exception. The lower bound is written into the
// text as 0, so it suits only ranges that start there.
std::invalid_argument spanRefused(const ConfigChecks::OutOfRange& fault) {
    return std::invalid_argument(std::string(fault.field) + " must lie between 0 and " +
                                 std::to_string(fault.maximum) + " frames, not " +
                                 std::to_string(fault.value));
}

// An absent count becomes 1, but an explicit 0 is accepted and kept.
std::int64_t requireSlotCount(std::optional<std::int64_t> numSpeakers) {
    const std::int64_t count = numSpeakers.value_or(1);
    ConfigChecks::requireAtLeast(count, 0, "numSpeakers", slotsRefused);
    return count;
}

// Shared by both chunk lookups; `frame` counts from the start of the list passed in. Testing for
// negatives first keeps the later cast to an unsigned index valid, and a slot count of 0 or less
// makes every lookup 0.
float valueAt(const std::vector<float>& values, std::int64_t frameCount, std::int64_t speaker,
              std::int64_t frame, std::int64_t numSpeakers) {
    if (speaker < 0 || frame < 0 || speaker >= numSpeakers || frame >= frameCount) {
        return 0;
    }
    const auto index = ConfigChecks::checkedProduct({frame, numSpeakers});
    // The stated frame count may exceed what the list holds, so the index is also held against the
    // real size. With 4 slots, frame 2 of slot 1 is index 9: a list of 12 values has it, one of 8
    // gives 0 even if the count says 3 frames.
    if (!index || *index + speaker >= static_cast<std::int64_t>(values.size())) {
        return 0;
    }
    return values[static_cast<std::size_t>(*index + speaker)];
}

}  // namespace

template <>
std::span<const DiarizerActivityType> allCases<DiarizerActivityType>() {
    // Static because the span only points at the array, which must outlive the call. A new
    // enumerator has to be added here and in toString by hand.
    static constexpr DiarizerActivityType cases[] = {DiarizerActivityType::sigmoids,
                                                     DiarizerActivityType::logits};
    return cases;
}

std::string_view toString(DiarizerActivityType type) {
    return type == DiarizerActivityType::logits ? "logits" : "sigmoids";
}

float evaluationFunction(DiarizerActivityType type, float probability) {
    if (type == DiarizerActivityType::sigmoids) {
        return probability;
    }
    // Asking whether p is greater sends NaN to the low bound, where a plain min and max could let
    // it through. The bounds keep the logarithm and the division finite: 0.5 gives 0, 1 gives
    // about 13.8 and 0 about -13.8.
    const float held = probability > 1e-6f ? std::min(probability, 0.999999f) : 1e-6f;
    return std::log(held / (1 - held));
}

// Only the slot count is checked. Negative or huge frame counts are stored as they are and surface
// when validate runs.
DiarizerTimelineConfig DiarizerTimelineConfig::frames(
    std::optional<std::int64_t> numSpeakers, std::optional<float> frameDurationSeconds,
    float onsetThreshold, float offsetThreshold, std::int64_t onsetPadFrames,
    std::int64_t offsetPadFrames, std::int64_t minFramesOn, std::int64_t minFramesOff,
    DiarizerActivityType activityType, std::optional<std::int64_t> maxStoredFrames,
    bool storeSegments) {
    DiarizerTimelineConfig config;
    config.numSpeakers = requireSlotCount(numSpeakers);
    config.frameDurationSeconds = frameDurationSeconds.value_or(fallbackFrameDuration);
    config.onsetThreshold = onsetThreshold;
    config.offsetThreshold = offsetThreshold;
    config.onsetPadFrames = onsetPadFrames;
    config.offsetPadFrames = offsetPadFrames;
    config.minFramesOn = minFramesOn;
    config.minFramesOff = minFramesOff;
    config.activityType = activityType;
    config.maxStoredFrames = maxStoredFrames;
    config.storeSegments = storeSegments;
    return config;
}

DiarizerTimelineConfig DiarizerTimelineConfig::seconds(
    std::optional<std::int64_t> numSpeakers, std::optional<float> frameDurationSeconds,
    float onsetThreshold, float offsetThreshold, float onsetPadSeconds, float offsetPadSeconds,
    float minDurationOn, float minDurationOff, DiarizerActivityType activityType,
    std::optional<std::int64_t> maxStoredFrames, bool storeSegments) {
    const float frameDuration = frameDurationSeconds.value_or(fallbackFrameDuration);
    // Written as a negation so that NaN is refused along with 0 and negative durations; the
    // conversions below divide by this value.
    if (!(frameDuration > 0) || !std::isfinite(frameDuration)) {
        throw std::invalid_argument("a frame duration of " + std::to_string(frameDuration) +
                                    " s is not positive and finite");
    }
    // The four spans start at 0 and are filled in by the setters, which need the frame duration
    // already stored in the config.
    auto config = frames(numSpeakers, frameDuration, onsetThreshold, offsetThreshold, 0, 0, 0, 0,
                         activityType, maxStoredFrames, storeSegments);
    config.setOnsetPadSeconds(onsetPadSeconds);
    config.setOffsetPadSeconds(offsetPadSeconds);
    config.setMinDurationOn(minDurationOn);
    config.setMinDurationOff(minDurationOff);
    return config;
}

DiarizerTimelineConfig DiarizerTimelineConfig::defaultConfig(
    std::optional<std::int64_t> numSpeakers, std::optional<float> frameDurationSeconds) {
    return frames(numSpeakers, frameDurationSeconds, 0.5f, 0.5f, 0, 0, 0, 0,
                  DiarizerActivityType::sigmoids, std::nullopt, true);
}

const DiarizerTimelineConfig& DiarizerTimelineConfig::sortformerDefault() {
    // Built on the first call, which the language makes safe across threads; the reference stays
    // valid for the rest of the program's normal run.
    static const DiarizerTimelineConfig shared = defaultConfig(4, 0.08f);
    return shared;
}

std::int64_t DiarizerTimelineConfig::framesOf(float seconds) const {
    return roundedFrames(seconds, frameDurationSeconds);
}

// The fields are public and can be set without the factories, so the slot count is checked again
// here. Thresholds, frame duration and maxStoredFrames are not examined.
void DiarizerTimelineConfig::validate() const {
    requireSlotCount(numSpeakers);
    // The first entry spells out the pair so that the element type can be deduced; the bare braces
    // after it convert to that type.
    for (const auto& [field, frames] : {std::pair{"onsetPadFrames", onsetPadFrames},
                                        {"offsetPadFrames", offsetPadFrames},
                                        {"minFramesOn", minFramesOn},
                                        {"minFramesOff", minFramesOff}}) {
        ConfigChecks::requireWithin(frames, 0, longestSpanFrames, field, spanRefused);
    }
}

// Only the rounded frame count is kept, so reading back may differ: 0.2 s at 0.08 s frames is
// stored as 3 and reads as about 0.24 s. Changing the frame duration afterwards does not rescale
// the count. The three setters below behave alike.
void DiarizerTimelineConfig::setOnsetPadSeconds(float seconds) {
    onsetPadFrames = framesOf(seconds);
}

void DiarizerTimelineConfig::setOffsetPadSeconds(float seconds) {
    offsetPadFrames = framesOf(seconds);
}

void DiarizerTimelineConfig::setMinDurationOn(float seconds) {
    minFramesOn = framesOf(seconds);
}

void DiarizerTimelineConfig::setMinDurationOff(float seconds) {
    minFramesOff = framesOf(seconds);
}

DiarizerSegment::DiarizerSegment(std::int64_t speakerIndex, std::int64_t startFrame,
                                 std::int64_t endFrame, bool finalized, float frameDurationSeconds,
                                 float activity)
    : speakerIndex(speakerIndex),
      startFrame(startFrame),
      endFrame(endFrame),
      isFinalized(finalized),
      activity(activity),
      frameDurationSeconds_(frameDurationSeconds) {}

DiarizerSegment DiarizerSegment::fromTimes(std::int64_t speakerIndex, float startTime,
                                           float endTime, bool finalized,
                                           float frameDurationSeconds, float activity) {
    // Each end is rounded by itself, so the length can differ from the rounded duration: 0.1 s to
    // 0.2 s at 0.08 s frames becomes frames 1 to 3, two frames, though 0.1 s alone rounds to one.
    const auto frameOf = [&](float time) { return roundedFrames(time, frameDurationSeconds); };
    return {speakerIndex, frameOf(startTime),   frameOf(endTime),
            finalized,    frameDurationSeconds, activity};
}

std::string DiarizerSegment::speakerLabel() const {
    return "Speaker " + std::to_string(speakerIndex);
}

bool DiarizerSegment::overlaps(const DiarizerSegment& other) const {
    // Both comparisons are inclusive, so [0, 5) and [5, 9) overlap while [0, 5) and [6, 9) do not.
    // The slot is not compared; callers that care must check it.
    return endFrame >= other.startFrame && other.endFrame >= startFrame;
}

void DiarizerSegment::absorb(const DiarizerSegment& other) {
    // The lengths must be read before the ends move, or the weights would be those of the merged
    // span. [0, 10) at 0.6 absorbing [12, 17) at 0.9 gives (6 + 4.5) / 15 = 0.7 over [0, 17). The
    // gap adds no weight now, but it counts in length() for a later absorb. Slot, id and
    // isFinalized stay this segment's own.
    const auto a = static_cast<float>(length());
    const auto b = static_cast<float>(other.length());
    activity = a + b <= 0 ? 0 : (activity * a + other.activity * b) / (a + b);
    startFrame = std::min(startFrame, other.startFrame);
    endFrame = std::max(endFrame, other.endFrame);
}

void DiarizerSegment::extendEnd(std::int64_t frame) {
    // Never shortens the segment: an earlier frame leaves the end alone, as a later one leaves the
    // start alone in extendStart.
    endFrame = std::max(endFrame, frame);
}

void DiarizerSegment::extendStart(std::int64_t frame) {
    startFrame = std::min(startFrame, frame);
}

bool DiarizerSegment::operator==(const DiarizerSegment& other) const {
    // Identity, activity and isFinalized are left out, so a tentative segment equals a finalized
    // one with the same span and slot. The ordering below uses the same three fields and must keep
    // doing so to agree with equality.
    return startFrame == other.startFrame && endFrame == other.endFrame &&
           speakerIndex == other.speakerIndex;
}

std::strong_ordering DiarizerSegment::operator<=>(const DiarizerSegment& other) const {
    if (const auto order = startFrame <=> other.startFrame; order != 0) {
        return order;
    }
    if (const auto order = endFrame <=> other.endFrame; order != 0) {
        return order;
    }
    return speakerIndex <=> other.speakerIndex;
}

// The frame counts are stored without being compared with the list sizes; the lookups below
// tolerate a mismatch.
DiarizerChunkResult::DiarizerChunkResult(std::int64_t startFrame,
                                         std::vector<float> finalizedPredictions,
                                         std::int64_t finalizedFrameCount,
                                         std::vector<float> tentativePredictions,
                                         std::int64_t tentativeFrameCount)
    : finalizedPredictions(std::move(finalizedPredictions)),
      finalizedFrameCount(finalizedFrameCount),
      startFrame(startFrame),
      tentativePredictions(std::move(tentativePredictions)),
      tentativeFrameCount(tentativeFrameCount) {}

float DiarizerChunkResult::probability(std::int64_t speaker, std::int64_t frame,
                                       std::int64_t numSpeakers) const {
    return valueAt(finalizedPredictions, finalizedFrameCount, speaker, frame, numSpeakers);
}

float DiarizerChunkResult::tentativeProbability(std::int64_t speaker, std::int64_t frame,
                                                std::int64_t numSpeakers) const {
    return valueAt(tentativePredictions, tentativeFrameCount, speaker, frame, numSpeakers);
}

template <>
std::span<const DiarizerKeptOnReset> allCases<DiarizerKeptOnReset>() {
    static constexpr DiarizerKeptOnReset cases[] = {
        DiarizerKeptOnReset::nothing, DiarizerKeptOnReset::namedSpeakers,
        DiarizerKeptOnReset::allSpeakers, DiarizerKeptOnReset::speakersWithoutSegments,
        DiarizerKeptOnReset::speakersWithSegments};
    return cases;
}

std::string_view toString(DiarizerKeptOnReset kept) {
    switch (kept) {
        case DiarizerKeptOnReset::nothing:
            return "nothing";
        case DiarizerKeptOnReset::namedSpeakers:
            return "namedSpeakers";
        case DiarizerKeptOnReset::allSpeakers:
            return "allSpeakers";
        case DiarizerKeptOnReset::speakersWithoutSegments:
            return "speakersWithoutSegments";
        case DiarizerKeptOnReset::speakersWithSegments:
            return "speakersWithSegments";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new enumerator has no name.
    return "nothing";
}

DiarizerTimelineError::DiarizerTimelineError(Case errorCase, const std::string& message,
                                             std::int64_t count, std::int64_t numSpeakers)
    : std::runtime_error(message), case_(errorCase), count_(count), numSpeakers_(numSpeakers) {}

namespace {

// For 10 finalized values and 4 slots: "The number of finalized predictions (10) isn't a multiple
// of the speaker count (4)."
std::string misalignedMessage(std::string_view kind, std::int64_t count, std::int64_t numSpeakers) {
    return "The number of " + std::string(kind) + " predictions (" + std::to_string(count) +
           ") isn't a " + "multiple of the speaker count (" + std::to_string(numSpeakers) + ").";
}

}  // namespace

// Returns the error without throwing it, and pairs the case with its wording, which the private
// constructor would not enforce.
DiarizerTimelineError DiarizerTimelineError::misalignedFinalizedPredictions(
    std::int64_t count, std::int64_t numSpeakers) {
    return {Case::misalignedFinalizedPredictions,
            misalignedMessage("finalized", count, numSpeakers), count, numSpeakers};
}

DiarizerTimelineError DiarizerTimelineError::misalignedTentativePredictions(
    std::int64_t count, std::int64_t numSpeakers) {
    return {Case::misalignedTentativePredictions,
            misalignedMessage("tentative", count, numSpeakers), count, numSpeakers};
}

}  // namespace sonavex
