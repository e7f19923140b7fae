/*
 * Reads model outputs as 32-bit floats. The constructor looks at the element type once and keeps
 * one typed pointer; at() picks float or half by which pointer is set, and copy() and column()
 * build on at(). The shared array keeps the storage behind those raw pointers alive.
 */
#include "Sonavex/ASR/Parakeet/Streaming/FloatOutput.h"

#include <algorithm>

#include "Platform/DSP/Float16.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

using platform::ml::MLMultiArrayDataType;

FloatOutput::FloatOutput(std::shared_ptr<platform::ml::MLMultiArray> array, const std::string& name)
    : array_(std::move(array)) {
    if (!array_) {
        throw ASRError::processingFailed("Missing model output: " + name);
    }
    // Exactly one of the two pointers is set when construction succeeds, which at() relies on.
    switch (array_->dataType()) {
        case MLMultiArrayDataType::float32:
            floats_ = array_->data<float>();
            return;
        case MLMultiArrayDataType::float16:
            halves_ = array_->data<platform::dsp::HalfBits>();
            return;
        default:
            throw ASRError::processingFailed("Model output " + name + " holds " +
                                             platform::ml::describe(array_->dataType()) +
                                             " elements, not floats");
    }
}

float FloatOutput::at(std::int64_t storageOffset) const {
    return floats_ ? floats_[storageOffset] : platform::dsp::halfToFloat(halves_[storageOffset]);
}

void FloatOutput::copy(std::int64_t storageOffset, std::int64_t sourceStride, std::int64_t count,
                       float* destination) const {
    // Only float32 elements that lie side by side can be copied as a block; halves or wider
    // strides go through at() one by one.
    if (floats_ && sourceStride == 1) {
        std::copy_n(floats_ + storageOffset, count, destination);
        return;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        destination[i] = at(storageOffset + i * sourceStride);
    }
}

// Neither rank nor index is checked here. With shape [1, 3, 2] and strides [6, 2, 1], column 1
// reads offsets 1, 3 and 5.
std::shared_ptr<platform::ml::MLMultiArray> FloatOutput::column(std::int64_t index) const {
    const std::int64_t width = shape()[1];
    auto result = platform::ml::MLMultiArray::make({1, width, 1}, MLMultiArrayDataType::float32);
    copy(index * strides()[2], strides()[1], width, result->data<float>());
    return result;
}

void requireNonEmptyRank(const FloatOutput& output, std::size_t rank, const std::string& name) {
    const auto& shape = output.shape();
    // An extent below 1 is refused too, so callers may read a first element.
    if (shape.size() != rank ||
        std::any_of(shape.begin(), shape.end(), [](std::int64_t extent) { return extent < 1; })) {
        throw ASRError::processingFailed("Model output " + name + " has the shape " +
                                         platform::ml::formatShape(shape) + ", not " +
                                         std::to_string(rank) + " non-empty dimensions");
    }
}

}  // namespace sonavex
