#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"

namespace sonavex {

// What one decoding call found. The four emitted lists always have equal lengths, and so do
// the two suppressed lists.
struct TdtHypothesis {
    // Sum of the emitted tokens' confidences.
    float score = 0;
    // Emitted token ids, in order.
    std::vector<int> ySequence;
    // The state the call worked on. It shares the caller's arrays, so they hold the values
    // after the call; its other fields are not kept up (the caller's state is the carried one).
    std::optional<TdtDecoderState> decState;
    // Each emitted token's global encoder frame (window frame plus the global frame offset).
    std::vector<int> timestamps;
    // Each emitted token's duration in frames.
    std::vector<int> tokenDurations;
    // Each emitted token's confidence, in [0, 1].
    std::vector<float> tokenConfidences;
    // Tokens decoded before the emit threshold, in order, and their global frames.
    std::vector<int> suppressedTokens;
    std::vector<int> suppressedTimestamps;
    // The last token decoded in the call, emitted or suppressed; when it decoded none, the
    // state's last token as the call began.
    std::optional<int> lastToken;
};

// An emitted token's confidence from its probability: clamped to [0, 1], and 0 when the
// probability is not finite.
inline float tokenConfidence(float probability) {
    return std::isfinite(probability) ? std::clamp(probability, 0.0f, 1.0f) : 0.0f;
}

}  // namespace sonavex
