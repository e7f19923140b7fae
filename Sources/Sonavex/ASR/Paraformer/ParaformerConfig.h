#pragma once

#include <array>
#include <cstdint>

namespace sonavex {

// The Paraformer recognizer's fixed numbers.
struct ParaformerConfig {
    ParaformerConfig() = delete;

    // Features per preprocessor frame: the last dimension of the encoder input.
    static constexpr std::int64_t featureDim = 560;
    // Values per encoder row and per token embedding.
    static constexpr std::int64_t encoderDim = 512;
    // The encoder's input lengths, in frames.
    static constexpr std::array<std::int64_t, 5> encoderBuckets = {128, 256, 512, 1024, 1800};
    // Encoder rows the decoder takes, and the most frames one call recognizes.
    static constexpr std::int64_t decoderEncFrames = 512;
    // Token slots of the decoder, and the most tokens one call recognizes.
    static constexpr std::int64_t decoderMaxTokens = 128;
    // Special token ids; ids up to 2 never reach the text.
    static constexpr int blankId = 0;
    static constexpr int sosId = 1;
    static constexpr int eosId = 2;
    // The weight at which integrate-and-fire fires a token.
    static constexpr float cifThreshold = 1.0f;
    // The weight added after the last encoder row.
    static constexpr float cifTailThreshold = 0.45f;
    static constexpr int sampleRate = 16000;
    static constexpr float waveformScale = 32768.0f;

    // The first bucket holding `frames`, or 1800 when none does.
    static std::int64_t pickEncoderBucket(std::int64_t frames);
};

}  // namespace sonavex
