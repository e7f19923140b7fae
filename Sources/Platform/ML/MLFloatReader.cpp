#include "Platform/ML/MLFloatReader.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLModelError.h"

namespace platform::ml {

MLFloatReader::MLFloatReader(const MLMultiArray& array, std::string_view outputName)
    : array_(array) {
    const auto type = array.dataType();
    if (type != MLMultiArrayDataType::float32 && type != MLMultiArrayDataType::float16) {
        throw MLModelError::invalidOutput(std::string(outputName),
                                          "holds " + describe(type) + " elements, not floats");
    }
}

void MLFloatReader::readRow(const MLShape& rowStart, std::span<float> destination) const {
    const MLShape& shape = array_.shape();
    const auto count = static_cast<std::int64_t>(destination.size());
    if (shape.empty() || rowStart.size() != shape.size() ||
        shape.back() - rowStart.back() < count) {
        throw std::out_of_range("a row of " + std::to_string(count) + " elements from " +
                                formatShape(rowStart) + " leaves the array of shape " +
                                formatShape(shape));
    }
    if (count == 0) {
        return;
    }
    // Checks every index of the start against the shape.
    const std::int64_t first = array_.storageOffset(rowStart);
    const std::int64_t step = array_.strides().back();
    if (array_.dataType() == MLMultiArrayDataType::float32) {
        const float* values = array_.data<float>() + first;
        if (step == 1) {
            std::copy_n(values, count, destination.begin());
            return;
        }
        for (std::int64_t i = 0; i < count; ++i) {
            destination[static_cast<std::size_t>(i)] = values[i * step];
        }
        return;
    }
    const dsp::HalfBits* values = array_.data<dsp::HalfBits>() + first;
    if (step == 1) {
        dsp::convertHalfToFloat(std::span(values, destination.size()), destination);
        return;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        destination[static_cast<std::size_t>(i)] = dsp::halfToFloat(values[i * step]);
    }
}

}  // namespace platform::ml
