/*
 * Pins down how a multi-dimensional array maps logical indices onto storage, who owns that
 * storage, and how doubles convert to each element type. Arrays come from three places: make
 * allocates zeroed memory, wrapping uses the caller's memory with an optional release callback,
 * and view shares the memory of another array. Elements are found through strides, so the expected
 * offsets are sums of index times stride. Unusable shapes and strides are refused with
 * MLModelError, and indices out of bounds with std::out_of_range.
 */
#include "Platform/ML/MLMultiArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Platform/ML/MLModelError.h"

using platform::ml::MLModelError;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

TEST(MLMultiArrayTest, DataTypesCarryRawValuesNamesAndSizes) {
    struct Case {
        MLMultiArrayDataType type;
        std::int32_t raw;
        const char* name;
        std::size_t size;
    };
    const Case cases[] = {
        {MLMultiArrayDataType::float16, 65552, "float16", 2},
        {MLMultiArrayDataType::float32, 65568, "float32", 4},
        {MLMultiArrayDataType::float64, 65600, "float64", 8},
        {MLMultiArrayDataType::int32, 131104, "int32", 4},
        {MLMultiArrayDataType::int64, 131136, "int64", 8},
    };
    // Both directions are checked, so a type must survive the trip to its raw value and back.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ml::rawValue(c.type), c.raw);
        EXPECT_EQ(platform::ml::multiArrayDataTypeFromRawValue(c.raw), c.type);
        EXPECT_EQ(platform::ml::toString(c.type), c.name);
        EXPECT_EQ(platform::ml::elementSize(c.type), c.size);
    }
    // An unknown raw value comes back as an empty optional, not as an exception or a default type.
    EXPECT_EQ(platform::ml::multiArrayDataTypeFromRawValue(1), std::nullopt);
    EXPECT_EQ(platform::ml::describe(MLMultiArrayDataType::int32), "int32 (131104)");
}

TEST(MLMultiArrayTest, ShapesPrintAsBracketedLists) {
    EXPECT_EQ(platform::ml::formatShape({}), "[]");
    EXPECT_EQ(platform::ml::formatShape({1, 80, 100}), "[1, 80, 100]");
}

TEST(MLMultiArrayTest, OwnedArraysAreZeroFilledAndRowMajor) {
    const auto array = MLMultiArray::make({2, 3, 4}, MLMultiArrayDataType::float64);
    // Each stride is the product of the dimensions after it: 3 * 4, then 4, then 1. Index {1, 2,
    // 3} is therefore 12 + 8 + 3 = 23, the last of the 24 elements.
    EXPECT_EQ(array->strides(), (MLShape{12, 4, 1}));
    EXPECT_EQ(array->count(), 24);
    EXPECT_EQ(array->storageByteCount(), 24u * 8);
    EXPECT_TRUE(array->isContiguous());
    for (std::int64_t i = 0; i < array->count(); ++i) {
        ASSERT_EQ(array->value(i), 0.0);
    }
    array->setValue({1, 2, 3}, 7.5);
    EXPECT_EQ(array->data<double>()[23], 7.5);
    EXPECT_EQ(array->value(23), 7.5);
}

TEST(MLMultiArrayTest, PaddedStridesMapLogicalIndicesPastThePadding) {
    // Two rows of three values, each row padded to four elements.
    std::vector<float> storage{0, 1, 2, -1, 3, 4, 5, -1};
    // Logical index 3 is row 1, column 0 and lies at 1 * 4 = 4; index 5 is row 1, column 2 and
    // lies at 4 + 2 = 6. The storage in use ends one past that offset, at 7 of the vector's 8
    // elements.
    const auto array =
        MLMultiArray::wrapping(storage.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1});
    EXPECT_FALSE(array->isContiguous());
    EXPECT_EQ(array->storageElementCount(), 7);  // the padding after the last row is not reached
    for (std::int64_t i = 0; i < 6; ++i) {
        EXPECT_EQ(array->value(i), static_cast<double>(i));
    }
    EXPECT_EQ(array->storageOffset(3), 4);
    EXPECT_EQ(array->storageOffset(MLShape{1, 2}), 6);
    array->setValue(5, 50);
    EXPECT_EQ(storage[6], 50);
    EXPECT_EQ(storage[3], -1);  // padding untouched
    EXPECT_EQ(storage[7], -1);
    // Bounds follow the shape and not the storage: index 6 is past the six values although
    // storage[6] exists, and {0, 3} would land on padding. An index with fewer entries than the
    // array has dimensions is refused too.
    EXPECT_THROW(array->value(6), std::out_of_range);
    EXPECT_THROW(array->value(-1), std::out_of_range);
    EXPECT_THROW(array->value(MLShape{0, 3}), std::out_of_range);
    EXPECT_THROW(array->value(MLShape{0}), std::out_of_range);
}

TEST(MLMultiArrayTest, ExternalStorageIsReleasedExactlyOnceWhenTheLastHolderLetsGo) {
    std::vector<std::int32_t> storage(4);
    int releases = 0;
    void* released = nullptr;
    {
        // The array lives in an inner block so that its end can be observed while the counters the
        // callback writes to still exist. Resetting the first pointer releases nothing, as the
        // second still holds the array.
        auto array = MLMultiArray::wrapping(storage.data(), {4}, MLMultiArrayDataType::int32, {1},
                                            [&](void* data) {
                                                ++releases;
                                                released = data;
                                            });
        auto sharedCopy = array;
        array.reset();
        EXPECT_EQ(releases, 0);
    }
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(released, storage.data());
}

TEST(MLMultiArrayTest, RefusedCreationNeitherTakesTheStorageNorReleasesIt) {
    float storage[4] = {};
    struct Case {
        const char* label;
        void* data;
        MLShape shape;
        MLShape strides;
    };
    // The overflow case multiplies the largest int64 by 4, so its element count cannot be
    // represented.
    const Case cases[] = {
        {"empty shape", storage, {}, {}},
        {"negative dimension", storage, {2, -1}, {1, 1}},
        {"stride count", storage, {2, 2}, {1}},
        {"negative stride", storage, {2, 2}, {-2, 1}},
        {"null data", nullptr, {2}, {1}},
        {"overflow", storage, {std::numeric_limits<std::int64_t>::max(), 4}, {4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int releases = 0;
        try {
            // Ownership passes only when creation succeeds. After a refusal the caller still holds
            // the storage, and running the callback would release it behind the caller's back.
            MLMultiArray::wrapping(c.data, c.shape, MLMultiArrayDataType::float32, c.strides,
                                   [&](void*) { ++releases; });
            ADD_FAILURE() << "creation was accepted";
        } catch (const MLModelError& error) {
            EXPECT_EQ(error.errorCase(), MLModelError::Case::invalidMultiArray);
        }
        EXPECT_EQ(releases, 0);
    }
    EXPECT_THROW(MLMultiArray::make({3, -2}, MLMultiArrayDataType::float32), MLModelError);
}

TEST(MLMultiArrayTest, ViewsAliasTheSourceStorageAndMustFitInIt) {
    const auto source = MLMultiArray::make({2, 4}, MLMultiArrayDataType::float32);
    // View element (1, 1) lies at 2 + 4 + 1 = 7, which the source, with strides 4 and 1, calls (1,
    // 3).
    const auto view = MLMultiArray::view(*source, 2, {2, 2}, {4, 1});
    view->setValue(MLShape{1, 1}, 9);
    EXPECT_EQ(source->value(MLShape{1, 3}), 9);
    EXPECT_EQ(view->dataType(), MLMultiArrayDataType::float32);

    // The source has 8 elements. From offset 6, two elements end at 7 and fit; from 7 they would
    // end at 8. The transposed case below ends at 3 + 2 * 1 + 1 * 3 = 8, one too far, though its
    // first stride alone reaches only 5.
    EXPECT_NO_THROW(MLMultiArray::view(*source, 6, {2}, {1}));
    EXPECT_THROW(MLMultiArray::view(*source, 7, {2}, {1}), MLModelError);
    EXPECT_THROW(MLMultiArray::view(*source, -1, {2}, {1}), MLModelError);
    // Transposed strides reach further than their first stride suggests.
    EXPECT_THROW(MLMultiArray::view(*source, 3, {3, 2}, {1, 3}), MLModelError);
}

TEST(MLMultiArrayTest, ElementConversionsFollowTheElementType) {
    const auto integers = MLMultiArray::make({5}, MLMultiArrayDataType::int32);
    // Fractions are cut toward zero, values beyond the range stop at the nearest limit, and NaN
    // becomes 0.
    const double written[] = {1.9, -1.9, 1e20, -1e20, std::numeric_limits<double>::quiet_NaN()};
    const std::int32_t stored[] = {1, -1, std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::min(), 0};
    for (std::int64_t i = 0; i < 5; ++i) {
        integers->setValue(i, written[i]);
        EXPECT_EQ(integers->data<std::int32_t>()[i], stored[i]) << written[i];
    }

    // Past 2^63 a double has no int64; the bounds hold without an undefined conversion.
    const auto wide = MLMultiArray::make({5}, MLMultiArrayDataType::int64);
    // Both 1e19 and infinity exceed 2^63, about 9.22e18, and store the largest int64. 4e15 is
    // below 2^53, so it comes back from int64 to double unchanged.
    const double wideWritten[] = {-7.5, 4e15, 1e19, -1e19, std::numeric_limits<double>::infinity()};
    const std::int64_t wideStored[] = {
        -7, 4'000'000'000'000'000, std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    for (std::int64_t i = 0; i < 5; ++i) {
        wide->setValue(i, wideWritten[i]);
        EXPECT_EQ(wide->data<std::int64_t>()[i], wideStored[i]) << wideWritten[i];
    }
    EXPECT_EQ(wide->value(1), 4e15);

    const auto halves = MLMultiArray::make({1}, MLMultiArrayDataType::float16);
    halves->setValue(0, 0.1);
    // A half cannot hold 0.1 exactly. Reading gives back the stored half's value, so the
    // expectation goes through the same conversion instead of comparing with 0.1.
    EXPECT_EQ(halves->data<platform::dsp::HalfBits>()[0], platform::dsp::floatToHalf(0.1f));
    EXPECT_EQ(halves->value(0), platform::dsp::halfToFloat(platform::dsp::floatToHalf(0.1f)));
    // Typed access must match the element type; asking a float16 array for float elements is an
    // error, not a reinterpretation.
    EXPECT_THROW(halves->data<float>(), MLModelError);
}
