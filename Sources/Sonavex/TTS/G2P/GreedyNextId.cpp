/*
 * Picks the best-scoring id from one row of a logits array, checking the shape first so that the
 * row is known to exist before its offset is computed.
 */
#include "Sonavex/TTS/G2P/GreedyNextId.h"

#include <limits>

#include "Sonavex/Shared/FloatElementReader.h"

namespace sonavex {

std::optional<std::int32_t> greedyNextId(const platform::ml::MLMultiArray& logits,
                                         std::int64_t position) {
    const auto& shape = logits.shape();
    // The bound on the last dimension lets every index fit the 32-bit result.
    if (shape.size() != 3 || shape[0] < 1 || position < 0 || shape[1] <= position ||
        shape[2] > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    const std::int64_t vocabularySize = shape[2];
    if (vocabularySize == 0) {
        return 0;
    }
    const FloatElementReader read(logits);
    // With strides {2000, 100, 1} and position 3, the row starts at 300 and index 5 is read at
    // 305.
    const std::int64_t rowStart = logits.storageOffset(platform::ml::MLShape{0, position, 0});
    const std::int64_t step = logits.strides()[2];
    std::int32_t best = 0;
    float bestScore = -std::numeric_limits<float>::infinity();
    for (std::int64_t index = 0; index < vocabularySize; ++index) {
        const float score = read(rowStart + index * step);
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<std::int32_t>(index);
        }
    }
    return best;
}

}  // namespace sonavex
