/*
 * Decides whether a window that decoded to nothing deserves another try, which length policies to
 * try, and whether a retry's result is good enough to accept. The functions share no mutable
 * state; each judges only the samples or hypothesis it is given.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/EmptyDecodeRecovery.h"

#include <algorithm>
#include <cmath>

namespace sonavex::EmptyDecodeRecovery {

namespace {

// Recovery looks only at windows of at least 2 s of audio.
constexpr std::int64_t minimumRecoverySamples = 32000;
// The level below which a window is quiet enough that decoding nothing is plausible.
constexpr double minimumRecoveryLevel = static_cast<double>(0.003f);
constexpr float minimumCredibleConfidence = 0.7f;

}  // namespace

const std::vector<InferenceLengthPolicy>& emptyDecodeRecoveryPolicies() {
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid.
    static const std::vector<InferenceLengthPolicy> policies = {
        InferenceLengthPolicy::encoderFull,
        InferenceLengthPolicy::preprocessorFull,
        InferenceLengthPolicy::trimmedTail,
        {InferenceLengthPolicy::encoderFull, InferenceLengthPolicy::trimmedTail},
        {InferenceLengthPolicy::preprocessorFull, InferenceLengthPolicy::trimmedTail},
    };
    return policies;
}

bool shouldRecoverEmptyDecode(std::span<const float> samples, std::int64_t actualLength) {
    // The buffer may be padded beyond the real audio, and counting that silence would lower the
    // measured level.
    const std::int64_t count = std::min(static_cast<std::int64_t>(samples.size()), actualLength);
    // Also guarantees a nonzero divisor for the mean below.
    if (count < minimumRecoverySamples) {
        return false;
    }
    double sumOfSquares = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const float sample = samples[static_cast<std::size_t>(i)];
        sumOfSquares += static_cast<double>(sample * sample);
    }
    // Samples of constant magnitude 0.01 give a level of 0.01 and pass; at 0.001 they fail.
    return std::sqrt(sumOfSquares / static_cast<double>(count)) >= minimumRecoveryLevel;
}

bool decodedNothing(const TdtHypothesis& hypothesis) {
    return hypothesis.ySequence.empty() && hypothesis.suppressedTokens.empty();
}

bool recoveryIsCredible(const TdtHypothesis& hypothesis) {
    // The check for missing confidences prevents a division by zero.
    if (hypothesis.ySequence.size() <= 1 || hypothesis.tokenConfidences.empty()) {
        return false;
    }
    float sum = 0;
    for (const float confidence : hypothesis.tokenConfidences) {
        sum += confidence;
    }
    // Confidences 0.8, 0.9 and 0.5 average about 0.73 and pass; 0.9 and 0.4 average 0.65 and fail.
    return sum / static_cast<float>(hypothesis.tokenConfidences.size()) >=
           minimumCredibleConfidence;
}

}  // namespace sonavex::EmptyDecodeRecovery
