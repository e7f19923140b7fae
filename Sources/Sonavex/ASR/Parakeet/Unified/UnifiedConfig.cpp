/*
 * Derives the sizes and delay of a streaming window from its frame counts and refuses layouts
 * whose arithmetic would not hold. The accessors multiply without checks; validate() repeats their
 * sums and products through the checked helpers, so they rely on a layout that has passed it. Each
 * fault found becomes an ASRError through Refusal.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

// Words each refusal of a layout that cannot stream.
struct Refusal {
    // The overloads below share this prefix, and the type of the fault selects which of them words
    // the message.
    static ASRError invalid(const std::string& problem) {
        return ASRError::processingFailed("Invalid unified configuration: " + problem);
    }
    ASRError operator()(const ConfigChecks::OutOfRange& fault) const {
        return invalid(std::string(fault.field) + " is " + std::to_string(fault.value) +
                       ", below " + std::to_string(fault.minimum));
    }
    ASRError operator()(const ConfigChecks::BeyondInt32& fault) const {
        return invalid(std::string(fault.field) + " " + std::to_string(fault.value) +
                       " does not fit in 32 bits");
    }
    ASRError operator()(const ConfigChecks::TooLarge& fault) const {
        return invalid(std::string(fault.what) + " overflows");
    }
};

constexpr auto unlimited = std::numeric_limits<std::int64_t>::max();

// The limit is the largest 64-bit value, so only a real overflow is refused; `what` names the
// quantity in the message.
std::int64_t product(std::int64_t lhs, std::int64_t rhs, const char* what) {
    return ConfigChecks::product({lhs, rhs}, unlimited, what, Refusal{});
}

std::int64_t sum(std::int64_t lhs, std::int64_t rhs, const char* what) {
    return ConfigChecks::sum({lhs, rhs}, unlimited, what, Refusal{});
}

}  // namespace

std::string UnifiedConfig::contextSuffix() const {
    return std::to_string(leftFrames) + "_" + std::to_string(chunkFrames) + "_" +
           std::to_string(rightFrames);
}

std::int64_t UnifiedConfig::windowSamples() const {
    return (leftFrames + chunkFrames + rightFrames) * frameSamples;
}

std::int64_t UnifiedConfig::latencyMs() const {
    // Multiplying before dividing keeps the milliseconds: 13 + 13 frames of 1,280 samples at 16
    // kHz give 33,280,000 / 16,000 = 2,080, where dividing first would give 2,000.
    return (chunkFrames + rightFrames) * frameSamples * 1000 / sampleRate;
}

void UnifiedConfig::validate() const {
    // The spelled-out std::tuple in the first row fixes the element type for the braced rows after
    // it. A symbol limit of 0 passes, and decoding then emits no tokens.
    for (const auto& [value, minimum, field] : {std::tuple{leftFrames, 0, "leftFrames"},
                                                {chunkFrames, 1, "chunkFrames"},
                                                {rightFrames, 0, "rightFrames"},
                                                {sampleRate, 1, "sampleRate"},
                                                {frameSamples, 1, "frameSamples"},
                                                {melFeatures, 1, "melFeatures"},
                                                {decoderLayers, 1, "decoderLayers"},
                                                {decoderHidden, 1, "decoderHidden"},
                                                {maxSymbolsPerFrame, 0, "maxSymbolsPerFrame"}}) {
        ConfigChecks::requireAtLeast(value, minimum, field, Refusal{});
    }
    // The blank is fed to the decoder as an int32 input, so it has to fit one.
    ConfigChecks::requireInt32(blankIdx, "blankIdx", Refusal{});
    // The minimums are checked first, so no term from here on is negative.
    const std::int64_t frames = sum(sum(leftFrames, chunkFrames, "the window's frames"),
                                    rightFrames, "the window's frames");
    const std::int64_t window = product(frames, frameSamples, "windowSamples");
    // The result is dropped, as only the overflow check matters; it covers the product latencyMs()
    // forms before its division.
    product(product(sum(chunkFrames, rightFrames, "latencyMs"), frameSamples, "latencyMs"), 1000,
            "latencyMs");
    // The offline window of 15 s and the mel features of a window must be addressable too.
    const std::int64_t offlineWindow = product(sampleRate, 15, "the offline window");
    // This mirrors the frame count of UnifiedMelExtractor, so 160 has to stay equal to its
    // hopLength. A 15 s window at 16 kHz gives 240,000 / 160 + 1 = 1,501 frames, each with
    // melFeatures values.
    product(sum(std::max(window, offlineWindow) / 160, 1, "the mel frames"), melFeatures,
            "the mel features");
    product(decoderLayers, decoderHidden, "the decoder state");
}

}  // namespace sonavex
