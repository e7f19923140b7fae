/*
 * Works out a chunk's frame budget from the cache space its conditioning left, and words the error
 * for a chunk that ran out of it.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFramePlan.h"

#include <algorithm>
#include <string>

#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

// With P = 400, 150 estimated frames and framesAfterEos = 1, room and frameLimit are 112 and tail
// is 3. End of speech at step 109 still fits (109 + 3 = 112), but at step 110 the cache counts as
// exhausted.
FramePlan FramePlan::make(std::int64_t conditionedPosition, std::int64_t estimatedFrames,
                          std::int64_t framesAfterEos) {
    FramePlan plan;
    plan.conditionedPosition = conditionedPosition;
    plan.room = std::max<std::int64_t>(PocketTtsConstants::kvCacheMaxLen - conditionedPosition, 0);
    plan.frameLimit = std::min(plan.room, estimatedFrames);
    plan.tail = framesAfterEos + PocketTtsConstants::extraFramesAfterDetection;
    return plan;
}

PocketTTSError FramePlan::exhaustionError() const {
    return PocketTTSError::processingFailed(
        "PocketTTS generation exhausted the KV cache before completing the text: "
        "conditioning ended at position " +
        std::to_string(conditionedPosition) + ", capacity " +
        std::to_string(PocketTtsConstants::kvCacheMaxLen));
}

bool isEndOfSpeech(float eosLogit) {
    return eosLogit > PocketTtsConstants::eosThreshold;
}

}  // namespace sonavex::PocketTtsSynthesizer
