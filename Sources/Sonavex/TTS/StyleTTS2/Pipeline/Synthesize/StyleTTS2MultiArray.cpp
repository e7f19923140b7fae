#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2MultiArray.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Platform/DSP/Float16.h"

namespace sonavex::StyleTTS2MultiArray {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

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
    if (!values.empty()) {
        std::memcpy(array->data<Element>(), values.data(), values.size_bytes());
    }
    return array;
}

template <typename Element>
void narrowAll(const Element* source, std::vector<float>& destination) {
    std::transform(source, source + destination.size(), destination.begin(),
                   [](Element value) { return static_cast<float>(value); });
}

}  // namespace

std::shared_ptr<MLMultiArray> makeFloat32(std::span<const float> values, const MLShape& shape) {
    return makeFilled(values, shape, MLMultiArrayDataType::float32);
}

std::shared_ptr<MLMultiArray> makeInt32(std::span<const std::int32_t> values,
                                        const MLShape& shape) {
    return makeFilled(values, shape, MLMultiArrayDataType::int32);
}

std::vector<float> extractFloats(const MLMultiArray& array) {
    std::vector<float> values(static_cast<std::size_t>(array.count()));
    if (values.empty()) {
        return values;
    }
    if (array.isContiguous()) {
        switch (array.dataType()) {
            case MLMultiArrayDataType::float32:
                std::memcpy(values.data(), array.data<float>(), values.size() * sizeof(float));
                return values;
            case MLMultiArrayDataType::float16:
                platform::dsp::convertHalfToFloat(
                    std::span(array.data<platform::dsp::HalfBits>(), values.size()), values);
                return values;
            case MLMultiArrayDataType::float64:
                narrowAll(array.data<double>(), values);
                return values;
            case MLMultiArrayDataType::int32:
                narrowAll(array.data<std::int32_t>(), values);
                return values;
            case MLMultiArrayDataType::int64:
                break;
        }
    }
    for (std::size_t index = 0; index < values.size(); ++index) {
        values[index] = static_cast<float>(array.value(static_cast<std::int64_t>(index)));
    }
    return values;
}

MLShape shape(const MLMultiArray& array) {
    return array.shape();
}

}  // namespace sonavex::StyleTTS2MultiArray
