#pragma once

#include <cstdint>
#include <memory>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// Hands a rank-3 encoder output to the joint model one frame at a time, straight from the
// tensor's storage: either layout, [1, H, T] or [1, T, H], with any strides.
struct EncoderFrameView {
    // Checks, in order: rank 3, batch 1, one axis of extent H (axis 1 first), at least one
    // usable frame, Float32 elements. Each failure is ASRError processingFailed.
    EncoderFrameView(std::shared_ptr<platform::ml::MLMultiArray> encoderOutput,
                     std::int64_t validLength, int expectedHiddenSize);

    // Copies the H features of frame `index` to `destination`, `destinationStride` elements
    // apart. Throws ASRError processingFailed for a frame outside [0, count) or strides the
    // copy cannot take.
    void copyFrame(std::int64_t index, float* destination, std::int64_t destinationStride) const;

    // The expected hidden size H.
    int hiddenSize;
    // Usable frames: the smaller of the time extent and the valid length.
    std::int64_t count;
    // The encoder output, kept alive by the view.
    std::shared_ptr<platform::ml::MLMultiArray> array;
    int timeAxis;
    int hiddenAxis;
    std::int64_t timeStride;
    std::int64_t hiddenStride;
    // Added to every frame's position; 0 for the non-negative strides of model outputs.
    std::int64_t timeBaseOffset;
    const float* basePointer;
};

}  // namespace sonavex
