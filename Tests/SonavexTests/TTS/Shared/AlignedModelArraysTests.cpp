// The fresh arrays fed to the Kokoro and g2pW models: allocation (large arrays in pages of
// their own), conversions, the contiguity rule and reading.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Sonavex/TTS/Shared/AlignedModelArrays.h"
#include "TestSupport/MultiArrayValues.h"

namespace arrays = sonavex::AlignedModelArrays;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using ::testing::ElementsAre;

namespace {

// An array over storage of its own with the given strides, element i holding i + 0.5.
struct StridedArray {
    // The array points into this buffer, so the two have to stay together. Returning the struct is
    // fine, since moving a vector hands over its buffer and keeps the address. In a copy, the
    // array would still point into the original's buffer.
    std::vector<float> storage;
    std::shared_ptr<MLMultiArray> array;
};

// The strides count elements, and storageSize must cover the furthest one reached. For shape {2,
// 3} with strides {4, 1} that is 1 × 4 + 2 × 1 = 6, so at least 7 values are needed.
StridedArray strided(const MLShape& shape, const MLShape& strides, std::size_t storageSize) {
    // The gaps between rows keep -1, which no element holds, so reading a gap by mistake shows up.
    StridedArray result{std::vector<float>(storageSize, -1.0F), nullptr};
    result.array = MLMultiArray::wrapping(result.storage.data(), shape,
                                          MLMultiArrayDataType::float32, strides);
    // The linear index follows the shape and not the storage: with strides {4, 1}, element 3 opens
    // the second row and lands at storage position 4.
    for (std::int64_t index = 0; index < result.array->count(); ++index) {
        result.array->setValue(index, static_cast<double>(index) + 0.5);
    }
    return result;
}

}  // namespace

TEST(AlignedModelArraysTest, FreshArraysAreAlignedZeroedAndRowMajor) {
    for (const auto type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float32,
                            MLMultiArrayDataType::int32, MLMultiArrayDataType::float64}) {
        const auto array = arrays::makeArray({2, 3, 5}, type);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->dataPointer()) % 64, 0u);
        // Strides count elements and not bytes, so 3 × 5 = 15, 5 and 1 hold for all four types.
        EXPECT_EQ(array->strides(), (MLShape{15, 5, 1}));
        EXPECT_EQ(array->dataType(), type);
        EXPECT_THAT(testsupport::valuesOf(*array), ::testing::Each(0.0));
    }
    // A zero dimension is allowed and gives an array without elements.
    EXPECT_EQ(arrays::makeArray({0, 4}, MLMultiArrayDataType::float32)->count(), 0);
}

TEST(AlignedModelArraysTest, TypedArraysHoldTheirValuesInOrder) {
    // Float16 can hold these values exactly, so the checks can ask for equality after a
    // conversion.
    const std::vector<float> values{0.5F, -2.0F, 1024.0F, 0.25F, 3.0F, -0.125F};
    EXPECT_THAT(testsupport::valuesOf(
                    *arrays::int32Array({2, 3}, std::vector<std::int32_t>{1, 2, 3, 4, 5, 6})),
                ElementsAre(1, 2, 3, 4, 5, 6));
    EXPECT_THAT(arrays::readFloats(*arrays::float16Array({2, 3}, values)),
                ::testing::ElementsAreArray(values));
    EXPECT_THAT(arrays::readFloats(*arrays::float32Array({3, 2}, values)),
                ::testing::ElementsAreArray(values));
    // Six values do not fit the shape {4}. This is an error; the surplus is not dropped.
    EXPECT_THROW(arrays::float32Array({4}, values), std::invalid_argument);
}

// Source and target need the same number of elements but not the same shape. Values are taken in
// linear order, whatever the strides of the source.
TEST(AlignedModelArraysTest, CopiesConvertEveryTypeAndLayoutInLinearOrder) {
    const auto padded = strided({2, 3}, {4, 1}, 8);
    // Makes sure that the copies below really start from an array with gaps.
    ASSERT_FALSE(arrays::isContiguous(*padded.array));
    const std::vector<float> expected{0.5F, 1.5F, 2.5F, 3.5F, 4.5F, 5.5F};
    EXPECT_THAT(arrays::readFloats(*padded.array), ::testing::ElementsAreArray(expected));

    // {2, 3} is read into {3, 2}: the order of the values stays and only the rows change.
    const auto half = arrays::float16Array({3, 2}, *padded.array);
    EXPECT_EQ(half->shape(), (MLShape{3, 2}));
    EXPECT_THAT(arrays::readFloats(*half), ::testing::ElementsAreArray(expected));
    EXPECT_THAT(arrays::readFloats(*arrays::float32Array({6}, *half)),
                ::testing::ElementsAreArray(expected));
    EXPECT_THAT(arrays::readFloats(*arrays::float16Array({6}, *half)),
                ::testing::ElementsAreArray(expected));
    const auto ints = testsupport::filled({2}, {7, -3}, MLMultiArrayDataType::int32);
    EXPECT_THAT(arrays::readFloats(*arrays::float32Array({2}, *ints)), ElementsAre(7.0F, -3.0F));
    EXPECT_THAT(arrays::readFloats(*ints), ElementsAre(7.0F, -3.0F));
    // Five places for six elements are refused, as with a vector of values.
    EXPECT_THROW(arrays::float16Array({5}, *padded.array), std::invalid_argument);

    // A padded float16 array reads as its contiguous copy does.
    std::vector<platform::dsp::HalfBits> halves(8, platform::dsp::floatToHalf(-1.0F));
    // Row stride 4 for three columns leaves a gap after the first row, still holding the -1 that
    // the vector was filled with.
    const auto paddedHalf =
        MLMultiArray::wrapping(halves.data(), {2, 3}, MLMultiArrayDataType::float16, {4, 1});
    for (std::int64_t index = 0; index < 6; ++index) {
        paddedHalf->setValue(index, static_cast<double>(expected[static_cast<std::size_t>(index)]));
    }
    EXPECT_EQ(arrays::readFloats(*paddedHalf),
              arrays::readFloats(*arrays::float16Array({2, 3}, *paddedHalf)));
}

TEST(AlignedModelArraysTest, ReadsEveryElementTypeByItsValue) {
    for (const auto type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float32,
                            MLMultiArrayDataType::float64, MLMultiArrayDataType::int32,
                            MLMultiArrayDataType::int64}) {
        // Integer arrays cannot hold 0.5 and give 0 instead. Both branches list float literals
        // because the two matchers must have the same type to be used in one conditional
        // expression.
        EXPECT_THAT(arrays::readFloats(*testsupport::filled({2, 2}, {-2, 0.5, 3, 8}, type)),
                    type == MLMultiArrayDataType::int32 || type == MLMultiArrayDataType::int64
                        ? ElementsAre(-2.0f, 0.0f, 3.0f, 8.0f)
                        : ElementsAre(-2.0f, 0.5f, 3.0f, 8.0f))
            << platform::ml::toString(type);
    }
}

TEST(AlignedModelArraysTest, DimensionsOfSizeOneMayHaveAnyStride) {
    struct Case {
        MLShape shape;
        MLShape strides;
        std::size_t storage;
        bool contiguous;
    };
    // A dimension of size one is never stepped along, so its stride of 999 or 7 does not matter.
    // {2, 3} with strides {4, 1} has a gap. {2, 2} with {1, 2} has none, but its order is by
    // column, so it is not contiguous either.
    const std::vector<Case> cases{
        {{1, 128}, {999, 1}, 128, true}, {{2, 3}, {3, 1}, 6, true},  {{2, 3}, {4, 1}, 8, false},
        {{3, 1}, {1, 7}, 3, true},       {{2, 2}, {1, 2}, 4, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(platform::ml::formatShape(entry.strides));
        EXPECT_EQ(arrays::isContiguous(*strided(entry.shape, entry.strides, entry.storage).array),
                  entry.contiguous);
    }
}

TEST(AlignedModelArraysTest, ArraysOfAMebibyteOrMoreArePagesOfTheirOwnZeroedToTheirSpareBytes) {
    // The page size is asked of the system because it differs between machines.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // 4 × 258,048 + 16,384 spare bytes: just a mebibyte. One element less is heap storage,
    // 64-byte aligned as ever.
    const auto large = arrays::makeArray({1, 258'048}, MLMultiArrayDataType::float32);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large->dataPointer()) % page, 0u);
    const auto* bytes = static_cast<const unsigned char*>(large->dataPointer());
    // Reads past the last element on purpose, over the 16,384 spare bytes: 1,032,192 + 16,384 =
    // 1,048,576 in all.
    EXPECT_TRUE(std::all_of(bytes, bytes + 4 * 258'048 + 16'384,
                            [](unsigned char value) { return value == 0; }));
    const auto small = arrays::makeArray({1, 258'047}, MLMultiArrayDataType::float32);
    // Only the 64-byte alignment is promised here. A heap block may happen to start on a page, so
    // the test does not rule that out.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small->dataPointer()) % 64, 0u);

    // Copies into and out of page-backed arrays hold every value.
    std::vector<float> values(600'000);
    for (std::size_t index = 0; index < values.size(); ++index) {
        // Gives whole numbers from -500 to 499. Float16 holds these exactly, so the way through it
        // and back must lose nothing.
        values[index] = static_cast<float>(index % 1000) - 500.0F;
    }
    const auto wide = arrays::float32Array({1, 600'000}, values);
    const auto half = arrays::float16Array({600'000}, *wide);
    // Even at two bytes each, 600,000 values take 1,200,000 bytes, so the half array is
    // page-backed as well.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(half->dataPointer()) % page, 0u);
    EXPECT_EQ(arrays::readFloats(*half), values);
}
