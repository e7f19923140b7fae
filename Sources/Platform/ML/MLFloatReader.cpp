/*
 * Copies blocks of float elements out of a multi-array whose storage may be padded. The
 * constructor settles that the elements are float32 or float16, readRows checks the whole request
 * and splits it into runs, and readRun copies or converts one run without further checks.
 */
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

void MLFloatReader::readRows(const MLShape& start, std::size_t axis, std::int64_t rows,
                             std::span<float> destination) const {
    const MLShape& shape = array_.shape();
    const auto total = static_cast<std::int64_t>(destination.size());
    // The order matters: the sizes are compared before anything is indexed, and rows is known to
    // be positive before it divides. Subtracting the start from the extent, rather than adding the
    // count to the start, keeps large counts from overflowing.
    const bool fits = !shape.empty() && start.size() == shape.size() && axis + 1 < shape.size() &&
                      rows >= 1 && total % rows == 0 && start[axis] >= 0 &&
                      shape[axis] - start[axis] >= rows && start.back() >= 0 &&
                      shape.back() - start.back() >= total / rows;
    if (!fits) {
        throw std::out_of_range(std::to_string(rows) + " rows of " + std::to_string(total) +
                                " elements in all from " + formatShape(start) +
                                " do not fit the array of shape " + formatShape(shape));
    }
    const std::int64_t length = total / rows;
    // An empty read may start just past the last element, an index that has no storage offset.
    if (length == 0) {
        return;
    }
    // Checks every index of the start against the shape.
    const std::int64_t first = array_.storageOffset(start);
    for (std::int64_t row = 0; row < rows; ++row) {
        // With strides {64, 16, 1}, start {0, 1, 0}, axis 1, 2 rows and 16 destination elements,
        // length is 8 and the runs begin at storage offsets 16 and 32, skipping the padding
        // between them.
        readRun(first + row * array_.strides()[axis],
                destination.subspan(static_cast<std::size_t>(row * length),
                                    static_cast<std::size_t>(length)));
    }
}

void MLFloatReader::readRun(std::int64_t storageOffset, std::span<float> destination) const {
    const std::int64_t step = array_.strides().back();
    const auto count = static_cast<std::int64_t>(destination.size());
    if (array_.dataType() == MLMultiArrayDataType::float32) {
        const float* values = array_.data<float>() + storageOffset;
        if (step == 1) {
            std::copy_n(values, count, destination.begin());
            return;
        }
        for (std::int64_t i = 0; i < count; ++i) {
            destination[static_cast<std::size_t>(i)] = values[i * step];
        }
        return;
    }
    const dsp::HalfBits* values = array_.data<dsp::HalfBits>() + storageOffset;
    // Adjacent elements can be converted in one call; any other stride needs the loop below.
    if (step == 1) {
        dsp::convertHalfToFloat(std::span(values, destination.size()), destination);
        return;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        destination[static_cast<std::size_t>(i)] = dsp::halfToFloat(values[i * step]);
    }
}

}  // namespace platform::ml
