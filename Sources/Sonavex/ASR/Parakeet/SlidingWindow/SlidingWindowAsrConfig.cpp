/*
 * Converts the window durations from seconds to 16 kHz sample counts and refuses a geometry that
 * the scheduling or the model cannot take. Conversion and addition clamp instead of failing, so
 * any duration yields some count, and only validate() tells a real count from a clamped one.
 * Building or copying a record checks nothing, so validate() has to run before the counts are
 * relied on.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrConfig.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrError.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

// Tests the product, not the seconds: 1e15 s is a finite duration, yet its 1.6e19 samples exceed
// the 64-bit maximum of about 9.22e18.
bool fitsSampleCount(double seconds) {
    return ConfigChecks::fitsInt64(seconds * ASRConstants::sampleRate);
}

std::string seconds(double value) {
    return platform::text::shortestDecimal(value) + "s";
}

SlidingWindowAsrError notFinite(const ConfigChecks::NotFinite& fault) {
    return SlidingWindowAsrError::invalidConfiguration(
        std::string(fault.field) + " = " + platform::text::shortestDecimal(fault.value) +
        " is not a finite number of seconds");
}

// The finite test comes first because NaN fails every comparison and would otherwise be reported
// as a negative context. A context of 0 passes. The chunk skips the sign test, since validate()
// holds it to the stricter minimum of one sample.
void checkDuration(std::string_view name, double value, bool isContext) {
    ConfigChecks::requireFinite(value, name, notFinite);
    ConfigChecks::require(fitsSampleCount(value), [&] {
        return SlidingWindowAsrError::invalidConfiguration(
            std::string(name) + " = " + seconds(value) + " holds more samples than can be counted");
    });
    ConfigChecks::require(!isContext || value >= 0, [&] {
        return SlidingWindowAsrError::invalidConfiguration(std::string(name) + " = " +
                                                           seconds(value) + " is negative");
    });
}

}  // namespace

const SlidingWindowAsrConfig& SlidingWindowAsrConfig::streaming() {
    static const SlidingWindowAsrConfig preset{
        .chunkSeconds = 11.0,
        .hypothesisChunkSeconds = 1.0,
        .leftContextSeconds = 2.0,
        .rightContextSeconds = 2.0,
        .minContextForConfirmation = 10.0,
        .confirmationThreshold = 0.80,
    };
    return preset;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::custom(double chunkDuration,
                                                      double confirmationThreshold) {
    // Half the chunk wins only below 2 s: a 1.5 s chunk gives 0.75 s, an 11 s chunk gives 1 s.
    return {
        .chunkSeconds = chunkDuration,
        .hypothesisChunkSeconds = std::min(chunkDuration * 0.5, 1.0),
        .leftContextSeconds = 2.0,
        .rightContextSeconds = 2.0,
        .minContextForConfirmation = 10.0,
        .confirmationThreshold = confirmationThreshold,
    };
}

std::int64_t SlidingWindowAsrConfig::samples(double seconds) {
    return ConfigChecks::saturatingInt64(seconds * ASRConstants::sampleRate);
}

std::int64_t SlidingWindowAsrConfig::windowSamples() const {
    using ConfigChecks::saturatingSum;
    // Each part is truncated before the addition, so three parts of 0.00005 s (0.8 samples each)
    // count 0, although their total of 2.4 samples would count 2. Plain addition of clamped parts
    // could overflow, which is undefined for signed integers.
    return saturatingSum(saturatingSum(samples(leftContextSeconds), samples(chunkSeconds)),
                         samples(rightContextSeconds));
}

ASRConfig SlidingWindowAsrConfig::asrConfig() const {
    return ASRConfig(ASRConfig::Options{
        .sampleRate = ASRConstants::sampleRate,
        .tdtConfig = tdtConfig.value_or(TdtConfig{}),
        .encoderHiddenSize = 1024,
        .parallelChunkConcurrency = 4,
        .streamingEnabled = true,
        .streamingThreshold = 480000,
        .melChunkContext = std::nullopt,
        .dualDecodeArbitration = false,
        .seamGapRepair = true,
        .seamGapRepairMinGapSeconds = 1.5,
    });
}

void SlidingWindowAsrConfig::validate() const {
    // Without these a window boundary is no sample count at all, or the scheduling, which
    // advances by the chunk, never ends.
    checkDuration("chunkSeconds", chunkSeconds, false);
    checkDuration("leftContextSeconds", leftContextSeconds, true);
    checkDuration("rightContextSeconds", rightContextSeconds, true);
    // Also catches a zero or negative chunk: -1 s counts -16000 samples.
    if (samples(chunkSeconds) < 1) {
        throw SlidingWindowAsrError::invalidConfiguration(
            "chunkSeconds = " + seconds(chunkSeconds) + " (" +
            std::to_string(samples(chunkSeconds)) +
            " samples) is shorter than one sample at 16 kHz");
    }
    // The parts are known to be countable here, but their sum may still clamp; the clamped value
    // is far above the limit and is refused as well. With 2 s on each side, a 12 s chunk gives
    // 256000 samples and fails.
    const std::int64_t window = windowSamples();
    if (window > ASRConstants::maxModelSamples) {
        throw SlidingWindowAsrError::invalidConfiguration(
            "leftContextSeconds + chunkSeconds + rightContextSeconds = " +
            platform::text::shortestDecimal(leftContextSeconds + chunkSeconds +
                                            rightContextSeconds) +
            "s (" + std::to_string(window) + " samples) exceeds the model's maximum input of " +
            platform::text::shortestDecimal(ASRConstants::maxDurationSeconds) + "s (" +
            std::to_string(ASRConstants::maxModelSamples) + " samples at 16 kHz)");
    }
}

// Replaces the decoder settings as a whole, without merging; an empty optional brings back the
// defaults in asrConfig(). A bare std::nullopt fits both overloads and does not compile, so the
// empty optional must be typed.
SlidingWindowAsrConfig SlidingWindowAsrConfig::applying(
    const std::optional<TdtConfig>& newTdtConfig) const {
    SlidingWindowAsrConfig copy = *this;
    copy.tdtConfig = newTdtConfig;
    return copy;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::applying(std::optional<Language> newLanguage) const {
    SlidingWindowAsrConfig copy = *this;
    copy.language = newLanguage;
    return copy;
}

}  // namespace sonavex
