/*
 * Trims a speaker's history by age: only a list over capacity is sorted and cut, so one that fits
 * keeps the order it came in.
 */
#include "Sonavex/Diarizer/Clustering/EmbeddingHistory.h"

#include <algorithm>

namespace sonavex::EmbeddingHistory {

std::vector<RawEmbedding> keepNewest(std::vector<RawEmbedding> entries, std::size_t capacity) {
    if (entries.size() > capacity) {
        std::stable_sort(
            entries.begin(), entries.end(),
            [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp > b.timestamp; });
        entries.resize(capacity);
    }
    return entries;
}

}  // namespace sonavex::EmbeddingHistory
