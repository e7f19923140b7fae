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
    const auto paddedArray =
        MLMultiArray::wrapping(padded.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1});
    // The same values stored column by column.
    std::vector<float> columns{0, 3, 1, 4, 2, 5};
    const auto columnArray =
        MLMultiArray::wrapping(columns.data(), {2, 3}, MLMultiArrayDataType::float32, {1, 2});
    const auto halves = MLMultiArray::make({2, 3}, MLMultiArrayDataType::float16);
    for (int i = 0; i < 6; ++i) {
        halves->setValue(i, i);
    }
    const auto stridedHalves = MLMultiArray::view(*halves, 0, {2, 2}, {3, 2});

    std::vector<float> row(3);
    for (const auto* array : {paddedArray.get(), columnArray.get(), halves.get()}) {
        const MLFloatReader reader(*array, "scores");
        reader.readRow({1, 0}, row);
        EXPECT_THAT(row, ElementsAre(3, 4, 5));
        std::vector<float> tail(2);
        reader.readRow({0, 1}, tail);
        EXPECT_THAT(tail, ElementsAre(1, 2));
    }
    std::vector<float> pair(2);
    MLFloatReader(*stridedHalves, "scores").readRow({1, 0}, pair);
    EXPECT_THAT(pair, ElementsAre(3, 5));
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
    std::vector<float> row(3, 9.0f);
    EXPECT_THROW(reader.readRow({0, 1}, row), std::out_of_range);
    EXPECT_THROW(reader.readRow({2, 0}, row), std::out_of_range);
    EXPECT_THROW(reader.readRow({0}, row), std::out_of_range);
    EXPECT_THROW(reader.readRow({0, -1}, row), std::out_of_range);
    EXPECT_THAT(row, ElementsAre(9, 9, 9));
    std::vector<float> none;
    reader.readRow({0, 3}, none);
}
