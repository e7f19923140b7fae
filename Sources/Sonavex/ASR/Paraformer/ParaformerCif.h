#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace sonavex {

// The token embeddings continuous integrate-and-fire makes of encoder rows, and the step at
// which each fired.
struct CifEmbeddings {
    // One row of `dimension` values per token, one after the other.
    std::vector<float> embeddings;
    std::vector<int> fireFrames;
    std::size_t dimension = 0;

    std::size_t count() const { return fireFrames.size(); }
    std::span<const float> embedding(std::size_t token) const {
        return std::span(embeddings).subspan(token * dimension, dimension);
    }
};

namespace ParaformerCif {

// Sums encoder rows weighted by their alphas into one embedding each time the running weight
// reaches 1, in 32-bit float arithmetic. `rows` holds `rowCount` rows of `dimension` values,
// one after the other; `alphas` at least one weight per row. After the last row a tail step
// adds 0.45 with a row of zeros, which emits a last token that gathered at least 0.55.
//
// A fire takes exactly the part of its step's weight that completes the token, so every
// embedding is a non-negative mix of rows: a weight above 1 fires as many tokens as it
// completes, each further one a whole copy of its row. Weights up to 1 fire at most once per
// step. Stops after `maxTokens` embeddings, which bounds the work however large a weight is.
// Throws std::invalid_argument when the rows do not hold rowCount × dimension values or the
// alphas are fewer than the rows.
CifEmbeddings integrateAndFireWithFireFrames(std::span<const float> rows, std::size_t rowCount,
                                             std::size_t dimension, std::span<const float> alphas,
                                             std::size_t maxTokens);

}  // namespace ParaformerCif

}  // namespace sonavex
