/*
 * Checks that a reader over a multi-array copies rows of float32 or float16 values into a flat
 * buffer in index order, whatever the strides of the array. A read takes a start index, the axis
 * to step along, a row count and a destination, whose size divided by the row count is the length
 * of a row. Other element types are refused when the reader is made, and reads that leave the
 * array are refused before anything is written.
 */
#include "Platform/ML/MLFloatReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLModelError.h"

using platform::ml::MLFloatReader;
using platform::ml::MLModelError;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using ::testing::ElementsAre;

TEST(MLFloatReaderTest, RowsAreReadThroughTheStridesOfEveryLayout) {
    // Two rows of three values, each padded to four elements.
    std::vector<float> padded{0, 1, 2, -1, 3, 4, 5, -1};
    // Strides count elements: value (1, 2) lies at 1*4 + 2*1 = 6, which holds 5. The -1 at offsets
    // 3 and 7 is padding and must not turn up in a read.
    const auto paddedArray =
        MLMultiArray::wrapping(padded.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1});
    // The same values stored column by column.
    std::vector<float> columns{0, 3, 1, 4, 2, 5};
    // Here value (1, 2) lies at 1*1 + 2*2 = 5, so neighbours in a row are two elements apart in
    // memory.
    const auto columnArray =
        MLMultiArray::wrapping(columns.data(), {2, 3}, MLMultiArrayDataType::float32, {1, 2});
    const auto halves = MLMultiArray::make({2, 3}, MLMultiArrayDataType::float16);
    for (int i = 0; i < 6; ++i) {
        halves->setValue(i, i);
    }
    // Keeps columns 0 and 2 of both rows, the values 0, 2 and 3, 5, so the half floats of a row
    // are not adjacent either.
    const auto stridedHalves = MLMultiArray::view(*halves, 0, {2, 2}, {3, 2});

    for (const auto* array : {paddedArray.get(), columnArray.get(), halves.get()}) {
        const MLFloatReader reader(*array, "scores");
        std::vector<float> all(6);
        reader.readRows({0, 0}, 0, 2, all);
        EXPECT_THAT(all, ElementsAre(0, 1, 2, 3, 4, 5));
        std::vector<float> tails(4);
        // Four slots over two rows make two values a row, so from column 1 the read takes 1, 2,
        // then jumps to 4, 5.
        reader.readRows({0, 1}, 0, 2, tails);
        EXPECT_THAT(tails, ElementsAre(1, 2, 4, 5));
        std::vector<float> second(3);
        reader.readRows({1, 0}, 0, 1, second);
        EXPECT_THAT(second, ElementsAre(3, 4, 5));
    }
    std::vector<float> pair(2);
    MLFloatReader(*stridedHalves, "scores").readRows({1, 0}, 0, 1, pair);
    EXPECT_THAT(pair, ElementsAre(3, 5));

    // Along a middle axis of a three-dimensional array.
    const auto cube = MLMultiArray::make({2, 3, 2}, MLMultiArrayDataType::float32);
    for (int i = 0; i < 12; ++i) {
        cube->setValue(i, i);
    }
    std::vector<float> batchOne(6);
    // Steps along axis 1 three times within the second batch; 6 slots over 3 rows give rows of two
    // values, starting at element 1*6 = 6.
    MLFloatReader(*cube, "segments").readRows({1, 0, 0}, 1, 3, batchOne);
    EXPECT_THAT(batchOne, ElementsAre(6, 7, 8, 9, 10, 11));
}

TEST(MLFloatReaderTest, OtherElementTypesAndRowsLeavingTheArrayAreRefused) {
    for (const auto type : {MLMultiArrayDataType::int32, MLMultiArrayDataType::float64,
                            MLMultiArrayDataType::int64}) {
        const auto array = MLMultiArray::make({2}, type);
        try {
            MLFloatReader reader(*array, "embedding");
            ADD_FAILURE() << "read " << platform::ml::toString(type);
        } catch (const MLModelError& error) {
            EXPECT_EQ(error.errorCase(), MLModelError::Case::invalidOutput);
            EXPECT_EQ(error.featureName(), "embedding");
        }
    }
    const auto array = MLMultiArray::make({2, 3}, MLMultiArrayDataType::float32);
    const MLFloatReader reader(*array, "segments");
    // The nines show, after all the refusals, that no refused read wrote part of its rows before
    // throwing.
    std::vector<float> row(3, 9.0f);
    // Three values from column 1 would run past the last column, 2.
    EXPECT_THROW(reader.readRows({0, 1}, 0, 1, row), std::out_of_range);
    EXPECT_THROW(reader.readRows({2, 0}, 0, 1, row), std::out_of_range);
    // One value for each of two rows from row 1 would need a row 2, which the array lacks.
    EXPECT_THROW(reader.readRows({1, 0}, 0, 2, std::span(row).first(2)), std::out_of_range);
    EXPECT_THROW(reader.readRows({0}, 0, 1, row), std::out_of_range);
    EXPECT_THROW(reader.readRows({0, -1}, 0, 1, row), std::out_of_range);
    // Axis 1 is the one the values of a row run along, so it cannot also be the one stepped along.
    EXPECT_THROW(reader.readRows({0, 0}, 1, 1, row), std::out_of_range);
    // Three slots cannot be shared evenly between two rows.
    EXPECT_THROW(reader.readRows({0, 0}, 0, 2, row), std::out_of_range);
    EXPECT_THROW(reader.readRows({0, 0}, 0, 0, row), std::out_of_range);
    EXPECT_THAT(row, ElementsAre(9, 9, 9));
    std::vector<float> none;
    // Rows of no values may start one past the last column: nothing is read, so this must not
    // throw.
    reader.readRows({0, 3}, 0, 2, none);
}
