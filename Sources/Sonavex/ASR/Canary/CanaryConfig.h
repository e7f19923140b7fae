#pragma once

#include <array>
#include <cstdint>

namespace sonavex {

// The Canary recognizer's fixed numbers.
struct CanaryConfig {
    CanaryConfig() = delete;

    static constexpr int sampleRate = 16000;
    // Samples of one model window (15 s).
    static constexpr std::int64_t maxSamples = 240000;
    // Consecutive windows overlap by 3 s, so they start every 192,000 samples.
    static constexpr double chunkOverlapSeconds = 3.0;
    static constexpr std::int64_t chunkOverlapSamples = 48000;
    static constexpr int melDim = 128;
    static constexpr int melFrames = 1501;
    // Width of the encoder's and the decoder's hidden vectors.
    static constexpr std::int64_t encoderHidden = 1024;
    // Encoder frames of one full window.
    static constexpr std::int64_t encoderFrames = 188;
    // The decoder's sequence length when the decoder model declares none.
    static constexpr std::int64_t maxDecoderSteps = 128;
    static constexpr int vocabSize = 16384;
    // Ends decoding.
    static constexpr int eosId = 3;
    static constexpr int padId = 2;
    static constexpr int bosId = 4;
    // English transcription with punctuation and capitalisation: word boundary, start of
    // context, start of transcript, emotion undefined, English twice (source and target),
    // punctuation on, no inverse normalisation, no timestamps, no diarisation.
    static constexpr std::array<std::int32_t, 10> promptEnTranscribePnc = {16053, 7, 4, 16, 64,
                                                                           64,    5, 9, 11, 13};
};

}  // namespace sonavex
