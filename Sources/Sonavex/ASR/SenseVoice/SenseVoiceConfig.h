#pragma once

#include <array>
#include <cstdint>

namespace sonavex {

// The SenseVoice recognizer's fixed numbers.
struct SenseVoiceConfig {
    SenseVoiceConfig() = delete;

    // Features per preprocessor frame: the last dimension of the encoder input.
    static constexpr std::int64_t featureDim = 560;
    // The encoder's input lengths, in frames.
    static constexpr std::array<std::int64_t, 5> buckets = {128, 256, 512, 1024, 1800};
    // The most frames one call recognizes.
    static constexpr std::int64_t maxFrames = 1800;
    // Output positions the encoder puts before the frames.
    static constexpr std::int64_t numQueryTokens = 4;
    static constexpr int blankId = 0;
    // The query ids of SenseVoiceManager::load.
    static constexpr std::int32_t defaultLanguage = 0;
    static constexpr std::int32_t defaultTextNorm = 15;
    static constexpr int sampleRate = 16000;
    static constexpr float waveformScale = 32768.0f;

    // The first bucket holding `frames`, or 1800 when none does.
    static std::int64_t pickBucket(std::int64_t frames);
};

}  // namespace sonavex
