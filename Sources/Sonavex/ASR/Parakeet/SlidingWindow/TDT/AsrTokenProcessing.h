#pragma once

#include <span>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Turns what the decoder reports for one decode (token ids, emission frames, confidences and
// durations) into token timings and one confidence for the utterance. The recognizer's token
// operations are these, applied with its vocabulary and logger; they keep no state.
struct AsrTokenProcessing {
    AsrTokenProcessing() = delete;

    // Encoder frames by which every token's start is moved earlier: the environment's
    // "TDT_EMISSION_DELAY_FRAMES" as a decimal integer (an optional sign, then digits), read
    // at every call; 1 when missing or unparsable. Values beyond the 32-bit range are clamped
    // to it, which keeps the frame arithmetic exact and changes no realistic timing.
    static int emissionDelayFrames();

    // The mean token confidence, capped at 1.0 (a NaN mean gives 1.0) and raised to at least
    // 0.1; 0.1 for an empty transcript; 0.5, with a warning, when the confidences are missing
    // or do not match the token count.
    static float calculateConfidence(const AppLogger& logger, int tokenCount, bool isEmpty,
                                     std::span<const float> tokenConfidences);

    // One timing per token, sorted by frame (stable). Starts are the frame less the emission
    // delay (never below 0) times 0.08 s; a token ends after its duration (at least one
    // frame), or, without one, at the next token's start (at least one frame later), the last
    // one frame after its start; every token lasts at least 1 ms. Empty when the frames or
    // confidences do not match the tokens in number; durations may be empty (a shorter list
    // shortens the result).
    static std::vector<TokenTiming> createTokenTimings(const TokenVocabulary& vocabulary,
                                                       std::span<const int> tokenIds,
                                                       std::span<const int> timestamps,
                                                       std::span<const float> confidences,
                                                       std::span<const int> tokenDurations);
};

}  // namespace sonavex
