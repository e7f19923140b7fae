/*
 * Walks the encoder rows once, adding each row times its alpha to a running embedding that is
 * emitted when the gathered weight reaches the threshold. The row that completes a token is split:
 * the part still needed goes into that token and the remainder opens the next. One more step with
 * a zero row lets a nearly complete last token out.
 */
#include "Sonavex/ASR/Paraformer/ParaformerCif.h"

#include <stdexcept>

#include "Sonavex/ASR/Paraformer/ParaformerConfig.h"

namespace sonavex::ParaformerCif {

namespace {

// emitted += weight × row, value by value.
void accumulate(std::vector<float>& sum, float weight, std::span<const float> row) {
    for (std::size_t d = 0; d < sum.size(); ++d) {
        sum[d] += weight * row[d];
    }
}

}  // namespace

CifEmbeddings integrateAndFireWithFireFrames(std::span<const float> rows, std::size_t rowCount,
                                             std::size_t dimension, std::span<const float> alphas,
                                             std::size_t maxTokens) {
    if (rows.size() != rowCount * dimension || alphas.size() < rowCount) {
        throw std::invalid_argument("integrate-and-fire needs " + std::to_string(rowCount) +
                                    " rows of " + std::to_string(dimension) +
                                    " values and an alpha for each");
    }
    CifEmbeddings result;
    result.dimension = dimension;
    const std::vector<float> tailRow(dimension, 0.0f);
    std::vector<float> embedding(dimension, 0.0f);
    const auto fire = [&](int step) {
        result.embeddings.insert(result.embeddings.end(), embedding.begin(), embedding.end());
        result.fireFrames.push_back(step);
        return result.count() >= maxTokens;
    };
    // fire appends before it compares with the limit, so a limit of 0 has to be caught here.
    if (maxTokens == 0) {
        return result;
    }
    float weight = 0.0f;
    for (std::size_t step = 0; step <= rowCount; ++step) {
        const bool tail = step == rowCount;
        const float alpha = tail ? ParaformerConfig::cifTailThreshold : alphas[step];
        const std::span<const float> row =
            tail ? std::span<const float>(tailRow) : rows.subspan(step * dimension, dimension);
        weight += alpha;
        if (weight < ParaformerConfig::cifThreshold) {
            accumulate(embedding, alpha, row);
            continue;
        }
        // With 0.7 gathered and an alpha of 0.5, weight drops to 0.2: 0.3 of the row completes
        // this token and 0.2 is left for the next.
        weight -= ParaformerConfig::cifThreshold;
        const float used = alpha - weight;
        accumulate(embedding, used, row);
        if (fire(static_cast<int>(step))) {
            return result;
        }
        // An alpha of 2.5 on an empty sum uses 1 and leaves 1.5; the loop then emits one whole
        // copy of the row and leaves 0.5.
        float rest = alpha - used;
        // Only a weight above 1 gets here: each further token is this row alone.
        while (weight >= ParaformerConfig::cifThreshold) {
            weight -= ParaformerConfig::cifThreshold;
            rest -= ParaformerConfig::cifThreshold;
            embedding.assign(row.begin(), row.end());
            if (fire(static_cast<int>(step))) {
                return result;
            }
        }
        // Assigns instead of adding, because the previous contents have just been emitted.
        for (std::size_t d = 0; d < dimension; ++d) {
            embedding[d] = rest * row[d];
        }
    }
    return result;
}

}  // namespace sonavex::ParaformerCif
