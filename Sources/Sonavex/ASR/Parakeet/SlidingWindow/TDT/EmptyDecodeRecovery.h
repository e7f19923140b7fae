#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtHypothesis.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/InferenceLengthPolicy.h"

namespace sonavex {

// The rules of the recovery from an empty decode: a v3-family model can decode nothing at all
// from a window of audible speech, and the window is then decoded again under other length
// policies until one gives a credible result. Pure; safe from any thread.
namespace EmptyDecodeRecovery {

// The order in which an empty decode is retried: encoderFull, preprocessorFull, trimmedTail,
// encoderFull with trimmedTail, preprocessorFull with trimmedTail.
const std::vector<InferenceLengthPolicy>& emptyDecodeRecoveryPolicies();

// At least 2 s of actual audio whose level (RMS) reaches 0.003.
bool shouldRecoverEmptyDecode(std::span<const float> samples, std::int64_t actualLength);

// Neither a token nor a token the decoder suppressed: a decode whose every token was
// suppressed did decode something.
bool decodedNothing(const TdtHypothesis& hypothesis);

// More than one token with a mean confidence of at least 0.7.
bool recoveryIsCredible(const TdtHypothesis& hypothesis);

}  // namespace EmptyDecodeRecovery

}  // namespace sonavex
