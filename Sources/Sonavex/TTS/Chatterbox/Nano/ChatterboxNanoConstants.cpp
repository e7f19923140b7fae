/*
 * Derives the capacity-dependent window sizes from the standard constants, the extended capacity
 * being exactly twice the standard one, and from them the room left for generated speech tokens.
 */
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoConstants.h"

#include <algorithm>

namespace sonavex {

std::int64_t flowTokenBucket(ChatterboxNanoOutputCapacity capacity) {
    return capacity == ChatterboxNanoOutputCapacity::extended
               ? 2 * ChatterboxNanoConstants::flowTokenBucket
               : ChatterboxNanoConstants::flowTokenBucket;
}

std::int64_t melFrameBucket(ChatterboxNanoOutputCapacity capacity) {
    return capacity == ChatterboxNanoOutputCapacity::extended
               ? 2 * ChatterboxNanoConstants::melFrameBucket
               : ChatterboxNanoConstants::melFrameBucket;
}

// With 150 prompt tokens the standard window leaves 500 - 150 - 3 = 347 and the extended one 847.
// A prompt of 497 or more tokens leaves 0 in the standard window.
std::int64_t generationBudget(ChatterboxNanoOutputCapacity capacity, std::int64_t promptTokens) {
    return std::max<std::int64_t>(
        0, flowTokenBucket(capacity) - promptTokens - ChatterboxNanoConstants::silenceTokenCount);
}

}  // namespace sonavex
