#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "Sonavex/Diarizer/Clustering/Speaker.h"
#include "Sonavex/Diarizer/VDSPOperations.h"

// The rules of a speaker's embedding history that Speaker and SpeakerUtilities share.
namespace sonavex::EmbeddingHistory {

// The newest `capacity` entries, newest first (a stable sort, so equal times keep their order),
// when there are more; otherwise the entries as they are.
std::vector<RawEmbedding> keepNewest(std::vector<RawEmbedding> entries, std::size_t capacity);

// The normalised element-wise mean of the embeddings as long as the first one, the others
// skipped; none when there is none or the first is empty. `embeddingOf` gives an item's
// embedding as a span, so nothing is copied per item.
template <typename Range, typename EmbeddingOf>
std::optional<std::vector<float>> normalizedMeanOfFirstLength(const Range& items,
                                                              EmbeddingOf embeddingOf) {
    auto item = std::begin(items);
    if (item == std::end(items) || std::span<const float>(embeddingOf(*item)).empty()) {
        return std::nullopt;
    }
    const std::size_t length = std::span<const float>(embeddingOf(*item)).size();
    std::vector<float> sum(length, 0.0f);
    std::size_t summed = 0;
    for (; item != std::end(items); ++item) {
        const std::span<const float> embedding = embeddingOf(*item);
        if (embedding.size() != length) {
            continue;
        }
        for (std::size_t i = 0; i < length; ++i) {
            sum[i] += embedding[i];
        }
        ++summed;
    }
    for (float& value : sum) {
        value /= static_cast<float>(summed);
    }
    return VDSPOperations::l2Normalize(sum);
}

}  // namespace sonavex::EmbeddingHistory
