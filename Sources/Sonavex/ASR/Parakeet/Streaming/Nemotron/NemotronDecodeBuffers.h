#pragma once

#include <cstdint>
#include <memory>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The tensor moves of the multilingual streaming transducer between its mel front end, its
// streaming encoder and its per-step decoder models. Layouts, element (0, i, j) of each:
//
//   a mel (front-end output, mel cache, encoder "mel")  [1, melFeatures, frames]  bin i, frame j
//   "encoded"                                            [1, D, T]   feature i of frame j
//   "encoder_proj"                                       [1, T, P]   projected feature j of frame i
//   "decoder_out"                                        [1, H, U]   feature i of step j
//
// Sources are read through their own strides as 32-bit floats (float16 converted, any other
// element type refused naming the array); arrays made here are new, contiguous float32. A
// step buffer is written as a plain contiguous vector, so the per-frame decoding fills the same
// buffer at every step instead of making an array.
//
// Every function checks its sources' shapes first and throws ASRError processingFailed with a
// message naming the array for one it cannot read safely (another rank, a first dimension
// other than 1, too few or too many mel bins, a frame beyond the array, a buffer too small or
// not float32 contiguous), writing nothing; making an array may throw the array layer's error.
// They keep no state and read nothing but their arguments, so the next chunk's prefetch calls
// them from its own task.
namespace NemotronDecodeBuffers {

// The encoder's "mel" input [1, melFeatures, totalMelFrames]: zeros; the cache's frames (none
// when absent, at most preEncodeCache) from column 0; the chunk's first min(totalMelFrames -
// preEncodeCache, T) frames from column preEncodeCache. A geometry whose total is below its
// cache is refused.
std::shared_ptr<platform::ml::MLMultiArray> prependMelCache(
    const std::shared_ptr<platform::ml::MLMultiArray>& melCache,
    const std::shared_ptr<platform::ml::MLMultiArray>& chunkMel, std::int64_t totalMelFrames,
    std::int64_t melFeatures, std::int64_t preEncodeCache);

// The next mel cache: the chunk mel's last min(T, preEncodeCache) frames, in order.
std::shared_ptr<platform::ml::MLMultiArray> extractMelCache(
    const std::shared_ptr<platform::ml::MLMultiArray>& chunkMel, std::int64_t melFeatures,
    std::int64_t preEncodeCache);

// Frame t of "encoded" as a new [1, D, 1], or written into the first D elements of `buffer`.
std::shared_ptr<platform::ml::MLMultiArray> extractEncoderStep(
    const std::shared_ptr<platform::ml::MLMultiArray>& encoded, std::int64_t timeIndex);
void fillEncoderStep(platform::ml::MLMultiArray& buffer,
                     const std::shared_ptr<platform::ml::MLMultiArray>& encoded,
                     std::int64_t timeIndex);

// Frame t of "encoder_proj" as a new [1, 1, P], or written into the first P elements of
// `buffer`.
std::shared_ptr<platform::ml::MLMultiArray> extractEncoderProjStep(
    const std::shared_ptr<platform::ml::MLMultiArray>& encoderProj, std::int64_t timeIndex);
void fillEncoderProjStep(platform::ml::MLMultiArray& buffer,
                         const std::shared_ptr<platform::ml::MLMultiArray>& encoderProj,
                         std::int64_t timeIndex);

// Step 0 of "decoder_out" as a new [1, H, 1], or written into the first H elements of
// `buffer`.
std::shared_ptr<platform::ml::MLMultiArray> sliceDecoderOutput(
    const std::shared_ptr<platform::ml::MLMultiArray>& decoderOut);
void fillDecoderStep(platform::ml::MLMultiArray& buffer,
                     const std::shared_ptr<platform::ml::MLMultiArray>& decoderOut);

}  // namespace NemotronDecodeBuffers

}  // namespace sonavex
