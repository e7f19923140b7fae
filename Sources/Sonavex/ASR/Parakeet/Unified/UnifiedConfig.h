#pragma once

#include <cstdint>
#include <string>

namespace sonavex {

// The window layout and decoder sizes of the unified Parakeet recognizers. A streaming window
// holds `leftFrames` encoder frames of already decoded context, `chunkFrames` new frames and
// `rightFrames` of look-ahead; one encoder frame is `frameSamples` samples. Every instance is
// built by its creator (the variant factory gives the published layouts); the zero value is
// not a usable layout.
struct UnifiedConfig {
    std::int64_t leftFrames = 0;
    std::int64_t chunkFrames = 0;
    std::int64_t rightFrames = 0;
    std::int64_t sampleRate = 0;
    std::int64_t frameSamples = 0;
    std::int64_t melFeatures = 0;
    std::int64_t decoderLayers = 0;
    std::int64_t decoderHidden = 0;
    // The blank token, also the decoder's start symbol.
    std::int64_t blankIdx = 0;
    std::int64_t maxSymbolsPerFrame = 0;

    // The three frame counts in decimal joined by "_", such as "70_13_13".
    std::string contextSuffix() const;
    // (left + chunk + right) × frameSamples.
    std::int64_t windowSamples() const;
    // (chunk + right) × frameSamples × 1000 / sampleRate, truncated: the delay from a sample's
    // arrival to its decoding.
    std::int64_t latencyMs() const;
    std::int64_t chunkSamples() const { return chunkFrames * frameSamples; }
    std::int64_t rightSamples() const { return rightFrames * frameSamples; }

    // Throws ASRError processingFailed naming the field when the layout cannot stream: fewer
    // than one chunk frame, negative context frames, a sample rate, frame length, band count
    // or decoder size below 1, a negative symbol limit, a blank outside 32 bits, or sizes
    // whose products overflow.
    void validate() const;

    bool operator==(const UnifiedConfig&) const = default;
};

}  // namespace sonavex
