#pragma once

#include <cstdint>
#include <optional>

#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"

namespace sonavex::PocketTtsSynthesizer {

// How many frames one chunk may generate, and when it stops: a pure plan from the position the
// conditioning reached, shared by every loop that generates chunks on the key-value cache.
//
// The chunk has room R = 512 − P cache positions and an estimate of E frames; it generates at
// most L = min(max(R, 0), E). Once end of speech fires at step e, the frames of steps e … e + F − 1
// are still decoded (F = framesAfterEos + 2) and step e + F is not. A chunk that was bounded by
// the cache rather than by its estimate has exhausted it unless its end of speech came with
// room for the whole tail.
struct FramePlan {
    // P: the cache position after the voice and the chunk's text.
    std::int64_t conditionedPosition = 0;
    // max(R, 0).
    std::int64_t room = 0;
    // L.
    std::int64_t frameLimit = 0;
    // F.
    std::int64_t tail = 0;

    static FramePlan make(std::int64_t conditionedPosition, std::int64_t estimatedFrames,
                          std::int64_t framesAfterEos);

    // Whether the loop leaves at step `step`, before decoding it.
    bool stopsAt(std::int64_t step, std::optional<std::int64_t> eosStep) const {
        return eosStep && step >= *eosStep + tail;
    }
    // Whether the chunk ran out of cache before its speech (and tail) ended.
    bool exhaustsCache(std::optional<std::int64_t> eosStep) const {
        return frameLimit == room && (!eosStep || room < *eosStep + tail);
    }
    // processingFailed "PocketTTS generation exhausted the KV cache before completing the text:
    // conditioning ended at position {P}, capacity 512".
    PocketTTSError exhaustionError() const;
};

// End of speech: a logit strictly above PocketTtsConstants::eosThreshold; NaN never counts.
bool isEndOfSpeech(float eosLogit);

}  // namespace sonavex::PocketTtsSynthesizer
