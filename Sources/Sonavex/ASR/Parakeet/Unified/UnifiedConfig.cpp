#include "Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h"

#include <algorithm>
#include <limits>

#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace {

[[noreturn]] void refuse(const std::string& problem) {
    throw ASRError::processingFailed("Invalid unified configuration: " + problem);
}

void requireAtLeast(std::int64_t value, std::int64_t minimum, const char* field) {
    if (value < minimum) {
        refuse(std::string(field) + " is " + std::to_string(value) + ", below " +
               std::to_string(minimum));
    }
}

std::int64_t product(std::int64_t lhs, std::int64_t rhs, const char* what) {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(lhs, rhs, &result)) {
        refuse(std::string(what) + " overflows");
    }
    return result;
}

std::int64_t sum(std::int64_t lhs, std::int64_t rhs, const char* what) {
    std::int64_t result = 0;
    if (__builtin_add_overflow(lhs, rhs, &result)) {
        refuse(std::string(what) + " overflows");
    }
    return result;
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
    return (chunkFrames + rightFrames) * frameSamples * 1000 / sampleRate;
}

void UnifiedConfig::validate() const {
    requireAtLeast(leftFrames, 0, "leftFrames");
    requireAtLeast(chunkFrames, 1, "chunkFrames");
    requireAtLeast(rightFrames, 0, "rightFrames");
    requireAtLeast(sampleRate, 1, "sampleRate");
    requireAtLeast(frameSamples, 1, "frameSamples");
    requireAtLeast(melFeatures, 1, "melFeatures");
    requireAtLeast(decoderLayers, 1, "decoderLayers");
    requireAtLeast(decoderHidden, 1, "decoderHidden");
    requireAtLeast(maxSymbolsPerFrame, 0, "maxSymbolsPerFrame");
    if (blankIdx < std::numeric_limits<std::int32_t>::min() ||
        blankIdx > std::numeric_limits<std::int32_t>::max()) {
        refuse("blankIdx " + std::to_string(blankIdx) + " does not fit in 32 bits");
    }
    const std::int64_t frames = sum(sum(leftFrames, chunkFrames, "the window's frames"),
                                    rightFrames, "the window's frames");
    const std::int64_t window = product(frames, frameSamples, "windowSamples");
    product(product(sum(chunkFrames, rightFrames, "latencyMs"), frameSamples, "latencyMs"), 1000,
            "latencyMs");
    // The offline window of 15 s and the mel features of a window must be addressable too.
    const std::int64_t offlineWindow = product(sampleRate, 15, "the offline window");
    product(sum(std::max(window, offlineWindow) / 160, 1, "the mel frames"), melFeatures,
            "the mel features");
    product(decoderLayers, decoderHidden, "the decoder state");
}

}  // namespace sonavex
