/*
 * Reads a model output back as dense row-major floats, across padding and element types, and makes
 * the buffers outputs are written into. rowLayout decides whether an array can be read as evenly
 * spaced rows; readFloats then takes a bulk path for float32 or float16 and reads single elements
 * otherwise. floats is the same read into a fresh vector.
 */
#include "Sonavex/Diarizer/Nemotron3/Nemotron3OutputArrays.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "Platform/DSP/Float16.h"

namespace sonavex::Nemotron3OutputArrays {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// How the array's elements lie: `rows` runs of `columns` values, `rowStride` apart.
struct RowLayout {
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    // Counted in elements, not bytes; larger than columns when rows are padded.
    std::int64_t rowStride = 0;
};

std::optional<RowLayout> rowLayout(const MLMultiArray& array) {
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    // The bulk paths copy neighbouring values, so the last dimension must have stride 1.
    if (strides.empty() || strides.size() != shape.size() || strides.back() != 1) {
        return std::nullopt;
    }
    const std::size_t n = shape.size();
    RowLayout layout;
    // Shape [1, 4, 8] with a second-to-last stride of 16 gives 4 rows of 8 values, 16 apart.
    // Strides of the leading dimensions do not matter, as their only index is 0.
    if (n >= 2 && std::all_of(shape.begin(), shape.end() - 2, [](auto d) { return d == 1; })) {
        layout = {shape[n - 2], shape[n - 1], strides[n - 2]};
    } else if (array.isContiguous()) {
        layout = {1, array.count(), array.count()};
    } else {
        return std::nullopt;
    }
    // Rows must lie inside the storage, one after another.
    const bool fits = layout.rows <= 1 || (layout.rowStride >= layout.columns &&
                                           (layout.rows - 1) * layout.rowStride + layout.columns <=
                                               array.storageElementCount());
    // The last row needs only its own columns, not a full stride: 4 rows of 8 at stride 16 end at
    // 3 × 16 + 8 = 56 elements. A layout that fails here is read element by element; it is not an
    // error.
    if (!fits || layout.columns > array.storageElementCount()) {
        return std::nullopt;
    }
    return layout;
}

}  // namespace

void readFloats(const MLMultiArray& array, std::vector<float>& values) {
    const auto count = array.count();
    values.resize(static_cast<std::size_t>(count));
    if (count == 0) {
        return;
    }
    const auto layout = rowLayout(array);
    const auto type = array.dataType();
    if (layout && type == MLMultiArrayDataType::float32) {
        const float* source = array.data<float>();
        for (std::int64_t r = 0; r < layout->rows; ++r) {
            std::memcpy(values.data() + r * layout->columns, source + r * layout->rowStride,
                        static_cast<std::size_t>(layout->columns) * sizeof(float));
        }
        return;
    }
    if (layout && type == MLMultiArrayDataType::float16) {
        // One vector conversion of the whole span, gaps included, then the rows closed up
        // front to back (a row never moves past where the next one starts).
        const auto span =
            static_cast<std::size_t>((layout->rows - 1) * layout->rowStride + layout->columns);
        // With padding the span is longer than the result, 56 against 32 values for 4 rows of 8 at
        // stride 16, so the vector grows for the conversion and is cut back to count below.
        values.resize(std::max(values.size(), span));
        platform::dsp::convertHalfToFloat(std::span(array.data<platform::dsp::HalfBits>(), span),
                                          std::span(values.data(), span));
        if (layout->rowStride != layout->columns) {
            for (std::int64_t r = 1; r < layout->rows; ++r) {
                // Source and target can overlap, which memcpy does not allow: with 8 columns at
                // stride 10, row 1 moves from 10–17 to 8–15.
                std::memmove(values.data() + r * layout->columns,
                             values.data() + r * layout->rowStride,
                             static_cast<std::size_t>(layout->columns) * sizeof(float));
            }
        }
        values.resize(static_cast<std::size_t>(count));
        return;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        values[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
    }
}

std::vector<float> floats(const MLMultiArray& array) {
    std::vector<float> values;
    readFloats(array, values);
    return values;
}

std::shared_ptr<MLMultiArray> outputBacking(const platform::ml::MLModelDescription& description,
                                            const std::string& name,
                                            const platform::ml::MLShape& shape) {
    auto type = MLMultiArrayDataType::float16;
    const auto found = description.outputDescriptionsByName.find(name);
    if (found != description.outputDescriptionsByName.end() &&
        found->second.type == platform::ml::MLFeatureType::multiArray &&
        found->second.multiArrayConstraint) {
        type = found->second.multiArrayConstraint->dataType;
    }
    return MLMultiArray::make(shape, type);
}

}  // namespace sonavex::Nemotron3OutputArrays
