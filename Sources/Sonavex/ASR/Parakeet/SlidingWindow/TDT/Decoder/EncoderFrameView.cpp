/*
 * Reads single frames out of an encoder tensor without reordering it first. The constructor
 * settles which axis holds features and which holds time, then keeps the strides, the usable frame
 * count and the raw data pointer. copyFrame relies on those fields alone, so it does no shape
 * checks of its own. The shared pointer in the view keeps the storage behind the raw pointer
 * alive.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/EncoderFrameView.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/DSP/Blas.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

using platform::ml::formatShape;

// The refusal of a size the copy's 32-bit strides do not reach.
ASRError beyondRange(const ConfigChecks::BeyondInt32& fault) {
    return ASRError::processingFailed(std::string(fault.field) + " exceeds supported range");
}

}  // namespace

EncoderFrameView::EncoderFrameView(std::shared_ptr<platform::ml::MLMultiArray> encoderOutput,
                                   std::int64_t validLength, int expectedHiddenSize)
    : hiddenSize(expectedHiddenSize), array(std::move(encoderOutput)) {
    const auto& shape = array->shape();
    if (shape.size() != 3) {
        throw ASRError::processingFailed("Invalid encoder output shape: " + formatShape(shape));
    }
    if (shape[0] != 1) {
        throw ASRError::processingFailed("Unsupported batch dimension: " +
                                         std::to_string(shape[0]));
    }
    // With H = 640, [1, 640, 188] puts time on axis 2 and [1, 188, 640] puts it on axis 1. If both
    // extents equal H, axis 1 is taken as the hidden one.
    if (shape[1] == expectedHiddenSize) {
        hiddenAxis = 1;
        timeAxis = 2;
    } else if (shape[2] == expectedHiddenSize) {
        hiddenAxis = 2;
        timeAxis = 1;
    } else {
        throw ASRError::processingFailed("Encoder hidden size mismatch: " + formatShape(shape) +
                                         ", expected " + std::to_string(expectedHiddenSize));
    }
    timeStride = array->strides()[timeAxis];
    hiddenStride = array->strides()[hiddenAxis];
    // Frames past the valid length cannot be read: 188 frames with a valid length of 150 give a
    // count of 150. A zero or negative valid length ends in the throw below.
    count = std::min(shape[timeAxis], validLength);
    if (count < 1) {
        throw ASRError::processingFailed("Encoder output has no frames");
    }
    if (array->dataType() != platform::ml::MLMultiArrayDataType::float32) {
        throw ASRError::processingFailed("Unsupported encoder output type: " +
                                         platform::ml::describe(array->dataType()));
    }
    timeBaseOffset = 0;
    basePointer = array->data<float>();
}

void EncoderFrameView::copyFrame(std::int64_t index, float* destination,
                                 std::int64_t destinationStride) const {
    if (index < 0 || index >= count) {
        throw ASRError::processingFailed("Encoder frame index out of range: " +
                                         std::to_string(index));
    }
    // Strides count float elements, not bytes. For a contiguous [1, 640, 188], timeStride is 1 and
    // hiddenStride 188, so frame 3 has its features at elements 3, 191, 379 and so on.
    const float* source = basePointer + index * timeStride + timeBaseOffset;
    if (hiddenStride == 0) {
        throw ASRError::processingFailed("Invalid hidden stride: 0");
    }
    // These checks come before the casts to int below, which could otherwise silently change a
    // large stride.
    ConfigChecks::requireInt32(hiddenSize, "Hidden size", beyondRange);
    ConfigChecks::requireInt32(hiddenStride, "Hidden stride", beyondRange);
    ConfigChecks::requireInt32(destinationStride, "Destination stride", beyondRange);
    if (hiddenStride == 1 && destinationStride == 1) {
        // Adjacent features on both sides make the frame one block; memmove also allows the two
        // ranges to overlap.
        if (source != destination) {
            std::memmove(destination, source, static_cast<std::size_t>(hiddenSize) * sizeof(float));
        }
        return;
    }
    platform::dsp::blas::scopy(hiddenSize, source, static_cast<int>(hiddenStride), destination,
                               static_cast<int>(destinationStride));
}

}  // namespace sonavex
