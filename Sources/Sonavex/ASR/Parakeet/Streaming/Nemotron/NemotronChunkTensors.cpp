/*
 * Joins the previous chunk's last mel frames to the current chunk's mel for the encoder, keeps the
 * tail for the next chunk, and takes single frames and the best-scoring token out of model
 * outputs. The two mel functions share one strided column copy, while the others read through
 * FloatOutput. A chunk's input needs the old cache, so prependMelCache has to run before the
 * result of extractMelCache replaces it.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkTensors.h"

#include <algorithm>
#include <limits>

#include "Sonavex/Shared/ASRError.h"

namespace sonavex::NemotronChunkTensors {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Copies `columns` columns of a float [1, M, T] source from `from` on into a float [1, M, N]
// destination from `to` on, through both arrays' strides.
void copyColumns(const MLMultiArray& source, std::int64_t from, MLMultiArray& destination,
                 std::int64_t to, std::int64_t columns) {
    // Only the band count is limited here; the caller has to keep both column ranges inside their
    // arrays.
    const float* in = source.data<float>();
    const std::int64_t bands = std::min(source.shape()[1], destination.shape()[1]);
    float* out = destination.data<float>();
    const auto& inStrides = source.strides();
    const auto& outStrides = destination.strides();
    for (std::int64_t band = 0; band < bands; ++band) {
        for (std::int64_t c = 0; c < columns; ++c) {
            out[band * outStrides[1] + (to + c) * outStrides[2]] =
                in[band * inStrides[1] + (from + c) * inStrides[2]];
        }
    }
}

}  // namespace

std::shared_ptr<MLMultiArray> prependMelCache(const MLMultiArray& chunkMel,
                                              const MLMultiArray* melCache, int totalMelFrames,
                                              int preEncodeCache) {
    const std::int64_t bands = chunkMel.shape()[1];
    auto input = MLMultiArray::make({1, bands, totalMelFrames}, MLMultiArrayDataType::float32);
    if (melCache) {
        // With preEncodeCache 3, a cache of 2 frames fills columns 0 and 1, column 2 stays zero,
        // and the chunk's own frames still start at column 3.
        const std::int64_t cached = std::min<std::int64_t>(melCache->shape()[2], preEncodeCache);
        copyColumns(*melCache, 0, *input, 0, cached);
    }
    const std::int64_t fresh =
        std::min<std::int64_t>(totalMelFrames - preEncodeCache, chunkMel.shape()[2]);
    copyColumns(chunkMel, 0, *input, preEncodeCache, std::max<std::int64_t>(fresh, 0));
    return input;
}

std::shared_ptr<MLMultiArray> extractMelCache(const MLMultiArray& chunkMel, int preEncodeCache) {
    const std::int64_t frames = chunkMel.shape()[2];
    const std::int64_t kept = std::min<std::int64_t>(frames, preEncodeCache);
    auto cache = MLMultiArray::make({1, chunkMel.shape()[1], kept}, MLMultiArrayDataType::float32);
    // With 10 frames and preEncodeCache 3, frames 7, 8 and 9 land in columns 0 to 2. A chunk of 2
    // frames is kept whole, giving a cache narrower than preEncodeCache.
    copyColumns(chunkMel, frames - kept, *cache, 0, kept);
    return cache;
}

std::shared_ptr<MLMultiArray> extractEncoderStep(const FloatOutput& encoded,
                                                 std::int64_t timeIndex) {
    return encoded.column(timeIndex);
}

std::shared_ptr<MLMultiArray> sliceDecoderOutput(const FloatOutput& decoderOutput) {
    return decoderOutput.column(0);
}

int tokenOf(const FloatOutput& logits) {
    const auto& array = logits.array();
    // Without this check, empty logits would return 0, which is also a valid position.
    if (array.count() < 1) {
        throw ASRError::processingFailed("Joint produced no logits");
    }
    int best = 0;
    float bestValue = -std::numeric_limits<float>::infinity();
    for (std::int64_t i = 0; i < array.count(); ++i) {
        // The token is the logical position i, not the storage offset, which strides may move
        // elsewhere. For values 0.5, 2 and 2 the strict comparison keeps position 1.
        const float value = logits.at(array.storageOffset(i));
        if (value > bestValue) {
            bestValue = value;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace sonavex::NemotronChunkTensors
