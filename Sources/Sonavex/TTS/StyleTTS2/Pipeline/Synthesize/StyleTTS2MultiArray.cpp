/*
 * Moves numbers between flat row-major vectors and MLMultiArray objects. On the way in, makeFilled
 * checks the value count against the shape and copies one block, while adoptFloat32 keeps the
 * caller's vector alive behind the array instead. On the way out, copyFloats picks a path by
 * element type and packing; extractFloats sizes a vector for it, and asFloat32 turns to it only
 * when the array cannot be handed back as it is. Mismatched counts throw std::invalid_argument
 * before an element is written.
 */
#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2MultiArray.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLMultiArrayLayout.h"

namespace sonavex::StyleTTS2MultiArray {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// The product starts at 1, so an empty shape counts one element, a scalar, while a zero dimension
// makes the count 0.
std::int64_t elementCountOf(const MLShape& shape) {
    std::int64_t count = 1;
    for (const std::int64_t dimension : shape) {
        count *= dimension;
    }
    return count;
}

template <typename Element>
std::shared_ptr<MLMultiArray> makeFilled(std::span<const Element> values, const MLShape& shape,
                                         MLMultiArrayDataType dataType) {
    if (elementCountOf(shape) != static_cast<std::int64_t>(values.size())) {
        throw std::invalid_argument("a multi-array of " + std::to_string(elementCountOf(shape)) +
                                    " elements cannot hold " + std::to_string(values.size()) +
                                    " values");
    }
    auto array = MLMultiArray::make(shape, dataType);
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!values.empty()) {
        std::memcpy(array->data<Element>(), values.data(), values.size_bytes());
    }
    return array;
}

// Values a float cannot hold exactly are rounded: the int32 16777217 becomes 16777216.
template <typename Element>
void narrowAll(const Element* source, std::span<float> destination) {
    std::transform(source, source + destination.size(), destination.begin(),
                   [](Element value) { return static_cast<float>(value); });
}

}  // namespace

std::shared_ptr<MLMultiArray> makeFloat32(std::span<const float> values, const MLShape& shape) {
    return makeFilled(values, shape, MLMultiArrayDataType::float32);
}

std::shared_ptr<MLMultiArray> adoptFloat32(std::vector<float>&& values, const MLShape& shape) {
    // Both cases go to the copying path: a wrong count throws there, and an empty vector has no
    // storage to wrap.
    if (elementCountOf(shape) != static_cast<std::int64_t>(values.size()) || values.empty()) {
        return makeFloat32(values, shape);
    }
    // Moving the vector into the shared owner keeps its heap block, so the pointer stays valid for
    // as long as the deallocator holds its share; dropping the last share frees the floats.
    auto owner = std::make_shared<std::vector<float>>(std::move(values));
    float* data = owner->data();
    return MLMultiArray::wrapping(data, shape, MLMultiArrayDataType::float32,
                                  platform::ml::rowMajorStrides(shape),
                                  [owner](void*) mutable { owner.reset(); });
}

std::shared_ptr<MLMultiArray> makeInt32(std::span<const std::int32_t> values,
                                        const MLShape& shape) {
    return makeFilled(values, shape, MLMultiArrayDataType::int32);
}

std::vector<float> extractFloats(const MLMultiArray& array) {
    std::vector<float> values(static_cast<std::size_t>(array.count()));
    copyFloats(array, values);
    return values;
}

void copyFloats(const MLMultiArray& array, std::span<float> destination) {
    if (static_cast<std::int64_t>(destination.size()) != array.count()) {
        throw std::invalid_argument("a destination of " + std::to_string(destination.size()) +
                                    " values for " + std::to_string(array.count()) + " elements");
    }
    if (destination.empty()) {
        return;
    }
    // The block paths read straight from the start of the storage, so they need packed data;
    // padded arrays skip the switch.
    if (array.isContiguous()) {
        switch (array.dataType()) {
            case MLMultiArrayDataType::float32:
                std::memcpy(destination.data(), array.data<float>(), destination.size_bytes());
                return;
            case MLMultiArrayDataType::float16:
                platform::dsp::convertHalfToFloat(
                    std::span(array.data<platform::dsp::HalfBits>(), destination.size()),
                    destination);
                return;
            case MLMultiArrayDataType::float64:
                narrowAll(array.data<double>(), destination);
                return;
            case MLMultiArrayDataType::int32:
                narrowAll(array.data<std::int32_t>(), destination);
                return;
            // Leaves only the switch, so packed int64 goes on to the element loop below.
            case MLMultiArrayDataType::int64:
                break;
        }
    }
    for (std::size_t index = 0; index < destination.size(); ++index) {
        destination[index] = static_cast<float>(array.value(static_cast<std::int64_t>(index)));
    }
}

std::shared_ptr<MLMultiArray> asFloat32(const std::shared_ptr<MLMultiArray>& array,
                                        const MLShape& shape) {
    if (elementCountOf(shape) != array->count()) {
        throw std::invalid_argument("a multi-array of " + std::to_string(array->count()) +
                                    " elements is not of " + std::to_string(elementCountOf(shape)));
    }
    // The caller then shares storage with the source. A different shape of equal count, such as
    // [512, 20] asked for as [1, 512, 20], takes the copy instead.
    if (array->dataType() == MLMultiArrayDataType::float32 && array->isContiguous() &&
        array->shape() == shape) {
        return array;
    }
    auto converted = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
    copyFloats(*array,
               std::span(converted->data<float>(), static_cast<std::size_t>(converted->count())));
    return converted;
}

MLShape shape(const MLMultiArray& array) {
    return array.shape();
}

}  // namespace sonavex::StyleTTS2MultiArray
