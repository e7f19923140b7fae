/*
 * Builds the list of token texts from the timings on each call, so the two cannot disagree.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowTranscriptionUpdate.h"

namespace sonavex {

std::vector<std::string> SlidingWindowTranscriptionUpdate::tokens() const {
    std::vector<std::string> texts;
    texts.reserve(tokenTimings.size());
    for (const TokenTiming& timing : tokenTimings) {
        texts.push_back(timing.token);
    }
    return texts;
}

}  // namespace sonavex
