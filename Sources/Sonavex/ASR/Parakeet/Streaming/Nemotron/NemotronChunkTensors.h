#pragma once

#include <cstdint>
#include <memory>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/Streaming/FloatOutput.h"

namespace sonavex {

// The tensor work of one chunk of the English streaming transducer: the encoder's mel input
// with the previous chunk's last frames in front, the mel cache for the next chunk, one
// encoder frame and one step of the prediction output. Every array is read through its
// strides: the mel arrays, which the recognizer makes, are float32; model outputs are read as
// FloatOutput reads them.
namespace NemotronChunkTensors {

// The encoder's "mel" [1, M, totalMelFrames]: zeros; the cache's C columns at 0 ... C - 1
// (when there is a cache); then the first min(totalMelFrames - preEncodeCache, T) frames of
// the chunk's mel [1, M, T] from column preEncodeCache on.
std::shared_ptr<platform::ml::MLMultiArray> prependMelCache(
    const platform::ml::MLMultiArray& chunkMel, const platform::ml::MLMultiArray* melCache,
    int totalMelFrames, int preEncodeCache);

// The chunk's last min(T, preEncodeCache) mel frames, in order: [1, M, C].
std::shared_ptr<platform::ml::MLMultiArray> extractMelCache(
    const platform::ml::MLMultiArray& chunkMel, int preEncodeCache);

// Frame t of "encoded" [1, D, F] as [1, D, 1].
std::shared_ptr<platform::ml::MLMultiArray> extractEncoderStep(const FloatOutput& encoded,
                                                               std::int64_t timeIndex);

// Step 0 of "decoder_out" [1, H, U] as [1, H, 1].
std::shared_ptr<platform::ml::MLMultiArray> sliceDecoderOutput(const FloatOutput& decoderOutput);

// The token the joint's "logits" choose: the position, in logical order, of the largest of all
// elements, the first of equal maxima. NaNs never win, so logits of nothing but NaN give 0.
// Empty logits are ASRError processingFailed.
int tokenOf(const FloatOutput& logits);

}  // namespace NemotronChunkTensors

}  // namespace sonavex
