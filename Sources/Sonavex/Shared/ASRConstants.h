#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace sonavex {

// The audio and model geometry shared by the token-and-duration transducer recognizers.
struct ASRConstants {
    ASRConstants() = delete;

    static constexpr int sampleRate = 16000;
    static constexpr double maxDurationSeconds = 15.0;
    static constexpr int maxModelSamples = 240000;
    static constexpr double minimumAudioDurationSeconds = 0.3;
    static constexpr int melHopSize = 160;
    static constexpr int encoderSubsampling = 8;
    static constexpr int samplesPerEncoderFrame = melHopSize * encoderSubsampling;
    static constexpr double secondsPerEncoderFrame = 0.08;
    static constexpr int encoderHiddenSize = 1024;
    static constexpr int decoderHiddenSize = 640;
    static constexpr int standardOverlapFrames = 25;
    static constexpr int duplicateFrameTolerance = 25;
    static constexpr double highWERThreshold = 0.15;
    static constexpr float minConfidence = 0.1f;
    static constexpr float maxConfidence = 1.0f;
    // U+2581 LOWER ONE EIGHTH BLOCK, which SentencePiece puts before a word's first piece.
    static constexpr std::string_view sentencePieceWordBoundary = "\xE2\x96\x81";
    static constexpr std::array<int, 3> punctuationTokens = {7883, 7956, 8020};

    // Texts that end a sentence: ". ? !" and their ideographic and full-width forms.
    static const std::unordered_set<std::string>& sentenceFinalPunctuation();

    // Encoder frames covering the samples: the ceiling of samples / 1280.
    static int calculateEncoderFrames(int samples);

    // Samples in the minimum audio duration at the rate, truncated (4800 at 16 kHz).
    static int minimumRequiredSamples(int sampleRate);

    // The ids whose piece is sentence-final punctuation, alone or after one word-start mark or
    // one space.
    static std::unordered_set<int> punctuationTokenIds(
        const std::unordered_map<int, std::string>& vocabulary);
};

}  // namespace sonavex
