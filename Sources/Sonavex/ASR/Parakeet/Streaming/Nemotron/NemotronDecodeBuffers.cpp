/*
 * Cuts and joins the arrays that pass between the mel front end, the encoder and the step decoder.
 * The mel functions check their sources with melOf and move whole runs of frames with copyFrames.
 * The per-frame functions only name their array and the axis its frames lie along; fillFrame does
 * the copying, and extractFrame makes a fitting array and hands it to fillFrame. Sources are
 * wrapped in FloatOutput, and shapes and ranges are checked before the first element is written.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronDecodeBuffers.h"

#include <algorithm>
#include <optional>
#include <string>

#include "Sonavex/ASR/Parakeet/Streaming/FloatOutput.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex::NemotronDecodeBuffers {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// A source of rank 3 whose first dimension is 1; its other two may be anything, 0 included.
FloatOutput batchOfOne(const std::shared_ptr<MLMultiArray>& array, const std::string& name) {
    FloatOutput source(array, name);
    const auto& shape = source.shape();
    // The rank is tested first, so shape[0] is not read from an empty shape.
    if (shape.size() != 3 || shape[0] != 1) {
        throw ASRError::processingFailed(name + " has the shape " +
                                         platform::ml::formatShape(shape) + ", not [1, _, _]");
    }
    return source;
}

FloatOutput melOf(const std::shared_ptr<MLMultiArray>& array, const std::string& name,
                  std::int64_t melFeatures) {
    FloatOutput mel = batchOfOne(array, name);
    // copyFrames takes its row count from the mel, while the destinations are made with
    // melFeatures rows; a mel with more bins would be written past their end.
    if (mel.shape()[1] != melFeatures) {
        throw ASRError::processingFailed(name + " has " + std::to_string(mel.shape()[1]) +
                                         " mel bins, not " + std::to_string(melFeatures));
    }
    return mel;
}

void requireFrame(const std::string& name, std::int64_t frames, std::int64_t timeIndex) {
    // With 5 frames, indexes 0 to 4 pass. A source with no frames refuses every index.
    if (timeIndex < 0 || timeIndex >= frames) {
        throw ASRError::processingFailed("Frame " + std::to_string(timeIndex) +
                                         " lies outside the " + std::to_string(frames) +
                                         " frames of " + name);
    }
}

// The buffer's first `needed` elements as a plain vector of floats.
float* stepStorage(MLMultiArray& buffer, std::int64_t needed, const std::string& source) {
    // The buffer's shape is not compared, only its element count, so [1, D, 1] and [1, 1, D] both
    // serve. A larger buffer is accepted too, and its elements beyond the needed ones keep their
    // old values.
    if (buffer.dataType() != MLMultiArrayDataType::float32 || !buffer.isContiguous() ||
        buffer.count() < needed) {
        throw ASRError::processingFailed(
            "The step buffer " + platform::ml::formatShape(buffer.shape()) + " cannot take the " +
            std::to_string(needed) + " values of one frame of " + source);
    }
    return buffer.data<float>();
}

// Copies `frames` frames of a mel from `firstFrame` on into the contiguous float32
// [1, bins, width] destination from column `column` on.
void copyFrames(const FloatOutput& mel, std::int64_t firstFrame, std::int64_t frames,
                float* destination, std::int64_t width, std::int64_t column) {
    const auto& strides = mel.strides();
    for (std::int64_t bin = 0; bin < mel.shape()[1]; ++bin) {
        // Each bin is one strided run. For a contiguous [1, 2, 5] mel with firstFrame 3 and 2
        // frames, bin 1 reads offsets 8 and 9; with width 2 and column 0 they go to elements 2 and
        // 3.
        mel.copy(bin * strides[1] + firstFrame * strides[2], strides[2], frames,
                 destination + bin * width + column);
    }
}

std::shared_ptr<MLMultiArray> newFloats(MLShape shape) {
    return MLMultiArray::make(std::move(shape), MLMultiArrayDataType::float32);
}

// The axis along which a source's frames lie: "encoded" and "decoder_out" hold one frame (or
// step) per column, "encoder_proj" one per row; the features lie along the other axis.
constexpr std::size_t columnFrames = 2;
constexpr std::size_t rowFrames = 1;

// Axis 0 is the batch of one, so of the remaining two axes the features take whichever one the
// frames do not.
constexpr std::size_t featureAxis(std::size_t frameAxis) {
    return frameAxis == rowFrames ? columnFrames : rowFrames;
}

// Frame t of the source, its features written into the first elements of the buffer.
void fillFrame(MLMultiArray& buffer, const std::shared_ptr<MLMultiArray>& array,
               const std::string& name, std::size_t frameAxis, std::int64_t timeIndex) {
    const FloatOutput source = batchOfOne(array, name);
    const auto& shape = source.shape();
    const auto& strides = source.strides();
    const std::size_t features = featureAxis(frameAxis);
    // This check and the one in stepStorage both come before the copy, so a refused call leaves
    // the buffer as it was.
    requireFrame(name, shape[frameAxis], timeIndex);
    float* destination = stepStorage(buffer, shape[features], name);
    // For a contiguous "encoded" of [1, 4, 3], frame 2 reads offsets 2, 5, 8 and 11. For an
    // "encoder_proj" of [1, 3, 4], frame 2 reads offsets 8 to 11 in one run.
    source.copy(timeIndex * strides[frameAxis], strides[features], shape[features], destination);
}

// The same into a new array, its features along the same axis as in the source.
std::shared_ptr<MLMultiArray> extractFrame(const std::shared_ptr<MLMultiArray>& array,
                                           const std::string& name, std::size_t frameAxis,
                                           std::int64_t timeIndex) {
    MLShape shape = {1, 1, 1};
    const std::size_t features = featureAxis(frameAxis);
    // An "encoded" of [1, 4, 3] gives a step of [1, 4, 1], and an "encoder_proj" of [1, 3, 4]
    // gives [1, 1, 4].
    shape[features] = batchOfOne(array, name).shape()[features];
    auto step = newFloats(std::move(shape));
    // The new array is contiguous float32 of just the needed size, so it meets the demands of
    // stepStorage. The frame index is checked only in this call, after the array has been made.
    fillFrame(*step, array, name, frameAxis, timeIndex);
    return step;
}

}  // namespace

std::shared_ptr<MLMultiArray> prependMelCache(const std::shared_ptr<MLMultiArray>& melCache,
                                              const std::shared_ptr<MLMultiArray>& chunkMel,
                                              std::int64_t totalMelFrames, std::int64_t melFeatures,
                                              std::int64_t preEncodeCache) {
    // Keeps the count of fresh frames below from going negative, and lets an accepted cache fit
    // into the input's row.
    if (preEncodeCache < 0 || totalMelFrames < preEncodeCache) {
        throw ASRError::processingFailed("A mel input of " + std::to_string(totalMelFrames) +
                                         " frames cannot hold a pre-encode cache of " +
                                         std::to_string(preEncodeCache));
    }
    const FloatOutput chunk = melOf(chunkMel, "mel", melFeatures);
    std::optional<FloatOutput> cache;
    if (melCache) {
        cache = melOf(melCache, "mel cache", melFeatures);
        // A wider cache is refused, not trimmed, because its extra frames would lie where the
        // chunk's own frames begin.
        if (cache->shape()[2] > preEncodeCache) {
            throw ASRError::processingFailed("mel cache has " + std::to_string(cache->shape()[2]) +
                                             " frames, more than the pre-encode cache of " +
                                             std::to_string(preEncodeCache));
        }
    }
    // Made zero-filled: every column that receives nothing stays 0.
    auto input = newFloats({1, melFeatures, totalMelFrames});
    float* destination = input->data<float>();
    if (cache) {
        copyFrames(*cache, 0, cache->shape()[2], destination, totalMelFrames, 0);
    }
    // With a total of 10 and a cache of 3, at most 7 chunk frames fit: a chunk of 9 leaves out its
    // last 2, and a chunk of 4 fills columns 3 to 6 and leaves 7 to 9 at zero.
    const std::int64_t fresh = std::min(totalMelFrames - preEncodeCache, chunk.shape()[2]);
    copyFrames(chunk, 0, fresh, destination, totalMelFrames, preEncodeCache);
    return input;
}

std::shared_ptr<MLMultiArray> extractMelCache(const std::shared_ptr<MLMultiArray>& chunkMel,
                                              std::int64_t melFeatures,
                                              std::int64_t preEncodeCache) {
    const FloatOutput mel = melOf(chunkMel, "mel", melFeatures);
    const std::int64_t frames = mel.shape()[2];
    // A negative preEncodeCache counts as 0, and a chunk shorter than the cache keeps all its
    // frames.
    const std::int64_t kept = std::clamp<std::int64_t>(preEncodeCache, 0, frames);
    auto cache = newFloats({1, melFeatures, kept});
    copyFrames(mel, frames - kept, kept, cache->data<float>(), kept, 0);
    return cache;
}

void fillEncoderStep(MLMultiArray& buffer, const std::shared_ptr<MLMultiArray>& encoded,
                     std::int64_t timeIndex) {
    fillFrame(buffer, encoded, "encoded", columnFrames, timeIndex);
}

std::shared_ptr<MLMultiArray> extractEncoderStep(const std::shared_ptr<MLMultiArray>& encoded,
                                                 std::int64_t timeIndex) {
    return extractFrame(encoded, "encoded", columnFrames, timeIndex);
}

// Frames are rows here, unlike in "encoded"; with the column axis the copy would gather one
// projected feature across all frames.
void fillEncoderProjStep(MLMultiArray& buffer, const std::shared_ptr<MLMultiArray>& encoderProj,
                         std::int64_t timeIndex) {
    fillFrame(buffer, encoderProj, "encoder_proj", rowFrames, timeIndex);
}

std::shared_ptr<MLMultiArray> extractEncoderProjStep(
    const std::shared_ptr<MLMultiArray>& encoderProj, std::int64_t timeIndex) {
    return extractFrame(encoderProj, "encoder_proj", rowFrames, timeIndex);
}

// Only the first step is taken, whatever the number of steps; an output with no steps fails the
// frame check.
std::shared_ptr<MLMultiArray> sliceDecoderOutput(const std::shared_ptr<MLMultiArray>& decoderOut) {
    return extractFrame(decoderOut, "decoder_out", columnFrames, 0);
}

void fillDecoderStep(MLMultiArray& buffer, const std::shared_ptr<MLMultiArray>& decoderOut) {
    fillFrame(buffer, decoderOut, "decoder_out", columnFrames, 0);
}

}  // namespace sonavex::NemotronDecodeBuffers
