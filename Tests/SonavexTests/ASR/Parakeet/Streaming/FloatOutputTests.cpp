/*
 * Builds the same [1, 2, 3] content in float32, in float16 and in a column-by-column layout, then
 * checks that a column read from each comes out as the same new float32 array. Filling goes by
 * index and the check reads back in flat order, so neither relies on how the source is stored.
 */
#include "Sonavex/ASR/Parakeet/Streaming/FloatOutput.h"

#include <gtest/gtest.h>

#include <vector>

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

namespace {

// Element (0, i, j) of a [1, 2, 3] array holds 10 i + j.
std::shared_ptr<MLMultiArray> filledOutputOfTwoRows(std::shared_ptr<MLMultiArray> array) {
    for (std::int64_t i = 0; i < 2; ++i) {
        for (std::int64_t j = 0; j < 3; ++j) {
            array->setValue(MLShape{0, i, j}, static_cast<double>(10 * i + j));
        }
    }
    return array;
}

std::vector<float> valuesOf(const MLMultiArray& array) {
    std::vector<float> values;
    for (std::int64_t k = 0; k < array.count(); ++k) {
        values.push_back(static_cast<float>(array.value(k)));
    }
    return values;
}

}  // namespace

TEST(FloatOutputTest, AColumnIsReadThroughTheStridesIntoANewFloatArray) {
    // The third array lies over this memory, so it is declared first and outlives the loop below.
    // With strides {6, 1, 2} element (0, i, j) is at i + 2j, which puts (0, 1, 2) at 5, the last
    // of the six floats.
    std::vector<float> transposed(6);
    const auto outputs = {
        filledOutputOfTwoRows(MLMultiArray::make({1, 2, 3}, MLMultiArrayDataType::float32)),
        filledOutputOfTwoRows(MLMultiArray::make({1, 2, 3}, MLMultiArrayDataType::float16)),
        // Columns stored one after the other.
        filledOutputOfTwoRows(MLMultiArray::wrapping(transposed.data(), {1, 2, 3},
                                                     MLMultiArrayDataType::float32, {6, 1, 2})),
    };
    for (const auto& array : outputs) {
        const sonavex::FloatOutput output(array, "encoded");
        const auto column = output.column(2);
        EXPECT_EQ(column->shape(), (MLShape{1, 2, 1}));
        EXPECT_EQ(column->dataType(), MLMultiArrayDataType::float32);
        EXPECT_EQ(valuesOf(*column), (std::vector<float>{2.0f, 12.0f}));
        EXPECT_EQ(valuesOf(*output.column(0)), (std::vector<float>{0.0f, 10.0f}));
    }
}
