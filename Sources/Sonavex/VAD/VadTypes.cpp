/*
 * Does the arithmetic behind the detector's settings and segments, turning seconds into sample
 * counts and a pair of optional thresholds into the two that detection compares against. The
 * sample counts rely on validate() having passed, since they cast without checking the range
 * again. Segment times take another path, which rounds and clamps instead of truncating.
 */
#include "Sonavex/VAD/VadTypes.h"

#include <cmath>

#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

// The refusal of a field outside its range.
auto outside(const char* field, const char* range) {
    // Returns a callable, so the message is put together only when that is invoked. It keeps the
    // bare pointers, which suits the string literals passed here.
    return [=] {
        return std::invalid_argument(std::string("VadSegmentationConfig.") + field + " must be " +
                                     range);
    };
}

// A finite duration whose sample count fits 64 bits; NaN fails every comparison.
bool isSampleCount(double seconds) {
    return seconds >= 0 && ConfigChecks::fitsInt64(seconds * static_cast<double>(vadSampleRate));
}

bool isProbability(float value) {
    return value >= 0.0f && value <= 1.0f;
}

std::int64_t samplesOf(double seconds) {
    // Converting a double that does not fit 64 bits is undefined behaviour, so the seconds must
    // have passed isSampleCount first.
    return static_cast<std::int64_t>(seconds * static_cast<double>(vadSampleRate));
}

std::int64_t nearestSample(double seconds, std::int64_t sampleRate) {
    return ConfigChecks::saturatingInt64(std::round(seconds * static_cast<double>(sampleRate)));
}

}  // namespace

// The base class holds the full description for what(), while message_ keeps the bare detail
// without its prefix.
VadError::VadError(Case errorCase, const std::string& description, std::string message)
    : std::runtime_error(description), case_(errorCase), message_(std::move(message)) {}

VadError VadError::modelProcessingFailed(const std::string& message) {
    return {Case::modelProcessingFailed, "Model processing failed: " + message, message};
}

VadError VadError::notInitialized() {
    return {Case::notInitialized, "VAD system not initialized"};
}

VadError VadError::modelLoadingFailed() {
    return {Case::modelLoadingFailed, "Failed to load VAD model"};
}

void VadSegmentationConfig::validate() const {
    constexpr const char* duration = "at least 0 and at most about 5.8e14 seconds";
    ConfigChecks::require(isSampleCount(minSpeechDuration), outside("minSpeechDuration", duration));
    ConfigChecks::require(isSampleCount(minSilenceDuration),
                          outside("minSilenceDuration", duration));
    // Infinity is accepted before the sample count is tested, because an infinite count fits no
    // integer. The comparison with 0 turns away NaN and negative infinity.
    ConfigChecks::require(
        maxSpeechDuration > 0 &&
            (std::isinf(maxSpeechDuration) || isSampleCount(maxSpeechDuration)),
        outside("maxSpeechDuration", "above 0 and at most about 5.8e14 seconds, or infinite"));
    ConfigChecks::require(isSampleCount(speechPadding), outside("speechPadding", duration));
    ConfigChecks::require(isProbability(silenceThresholdForSplit),
                          outside("silenceThresholdForSplit", "within 0 to 1"));
    ConfigChecks::require(!negativeThreshold || isProbability(*negativeThreshold),
                          outside("negativeThreshold", "absent or within 0 to 1"));
    // No upper limit is needed: a huge offset ends at the 0.01 floor of the silence threshold or
    // at the cap of 1 on the speech threshold.
    ConfigChecks::require(negativeThresholdOffset >= 0.0f,
                          outside("negativeThresholdOffset", "at least 0"));
    ConfigChecks::require(isSampleCount(minSilenceAtMaxSpeech),
                          outside("minSilenceAtMaxSpeech", duration));
}

std::int64_t VadSegmentationConfig::minSpeechSamples() const {
    return samplesOf(minSpeechDuration);
}

std::int64_t VadSegmentationConfig::minSilenceSamples() const {
    return samplesOf(minSilenceDuration);
}

std::int64_t VadSegmentationConfig::paddingSamples() const {
    return samplesOf(speechPadding);
}

std::int64_t VadSegmentationConfig::minSilenceAtMaxSpeechSamples() const {
    return samplesOf(minSilenceAtMaxSpeech);
}

std::optional<std::int64_t> VadSegmentationConfig::maxSpeechSamples() const {
    // Has to come before the conversion below, which cannot represent infinity.
    if (std::isinf(maxSpeechDuration)) {
        return std::nullopt;
    }
    // Subtracted one part at a time, so that a padding near the 64-bit limit cannot overflow.
    const std::int64_t padding = paddingSamples();
    // With the defaults, 14 s is 224000 samples; less 4096 that is 219904, and less 1600 twice it
    // is 216704. A maximum shorter than a chunk goes negative here and is brought to 0 in the
    // loop.
    std::int64_t remaining = samplesOf(maxSpeechDuration) - vadChunkSize;
    for (int side = 0; side < 2; ++side) {
        remaining = remaining > padding ? remaining - padding : 0;
    }
    return remaining;
}

float VadSegmentationConfig::effectiveNegativeThreshold(float baseThreshold) const {
    if (negativeThreshold) {
        return *negativeThreshold;
    }
    // A base of 0.85 with an offset of 0.15 gives about 0.7; a base of 0.1 would fall below zero
    // and gives 0.01.
    const float difference = baseThreshold - negativeThresholdOffset;
    return difference <= 0.01f ? 0.01f : difference;
}

float VadSegmentationConfig::speechThreshold(float managerThreshold) const {
    if (!negativeThreshold) {
        return managerThreshold;
    }
    // An explicit silence threshold overrides the manager's value: 0.5 with an offset of 0.15
    // gives 0.65, and 0.9 would pass 1 and is capped.
    const float raised = *negativeThreshold + negativeThresholdOffset;
    return raised > 1.0f ? 1.0f : raised;
}

std::int64_t VadSegment::startSample(std::int64_t sampleRate) const {
    return nearestSample(startTime, sampleRate);
}

std::int64_t VadSegment::endSample(std::int64_t sampleRate) const {
    return nearestSample(endTime, sampleRate);
}

std::int64_t VadSegment::sampleCount(std::int64_t sampleRate) const {
    // Subtracts the rounded ends instead of rounding the duration, so segments that share a
    // boundary neither overlap nor leave a gap. At 16 kHz, 0.00004 s to 0.00008 s runs from sample
    // 1 to sample 1 and counts 0.
    return endSample(sampleRate) - startSample(sampleRate);
}

}  // namespace sonavex
