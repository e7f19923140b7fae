/*
 * Tests the low-level array helpers: stride calculation, aligned allocation, copying between
 * layouts, conversion to half precision and views on existing memory. The common thread is that a
 * row may occupy more storage than it has elements, so logical indices and storage slots differ.
 * Many tests therefore wrap a plain vector with chosen strides and then look at the vector itself
 * to see what was written, padding included. Refusals are checked by the case of ANEMemoryError
 * they carry.
 */
#include "Sonavex/Shared/ANEMemoryUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "TestSupport/Failures.h"

using platform::ml::MLMultiArray;
using platform::ml::MLShape;
using sonavex::ANEMemoryUtils;
using Type = platform::ml::MLMultiArrayDataType;
using ErrorCase = ANEMemoryUtils::ANEMemoryError::Case;

namespace {

// A float32 array over caller storage, so tests can see padding and offsets.
std::shared_ptr<MLMultiArray> over(std::vector<float>& storage, MLShape shape, MLShape strides) {
    // Strides count elements, not bytes. The array works directly on the vector's memory, so the
    // vector must outlive it and must not be resized meanwhile.
    return MLMultiArray::wrapping(storage.data(), std::move(shape), Type::float32,
                                  std::move(strides));
}

// The case of the memory error that `body` throws.
template <typename Body>
ErrorCase failureCaseOf(Body body) {
    // Keeps only the case, so the tests do not depend on message text.
    return testsupport::failureOf<ANEMemoryUtils::ANEMemoryError>(body).errorCase();
}

}  // namespace

TEST(ANEMemoryUtilsTest, OptimalStridesPadTheInnermostRowToWholeTiles) {
    struct Case {
        MLShape shape;
        MLShape strides;
    };
    // The innermost row is rounded up to a multiple of 16 and outer strides multiply from there:
    // 100 becomes 112, and 80 × 112 is 8960. A row of one element still takes 16, giving 640 × 16
    // = 10240. A single dimension keeps stride 1, an empty shape has no strides, and a zero-length
    // row gives an outer stride of 0.
    const Case cases[] = {
        {{1, 80, 100}, {8960, 112, 1}}, {{2, 16}, {16, 1}}, {{7}, {1}}, {{}, {}}, {{3, 0}, {0, 1}},
        {{1, 640, 1}, {10240, 16, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ANEMemoryUtils::calculateOptimalStrides(c.shape), c.strides)
            << platform::ml::formatShape(c.shape);
    }
    EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::float16), 2u);
    EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::float32), 4u);
    EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::int32), 4u);
    EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::float64), 8u);
    EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::int64), 8u);
}

TEST(ANEMemoryUtilsTest, AlignedArraysAreAlignedPaddedAndZeroFilledWhenAsked) {
    const auto array = ANEMemoryUtils::createAlignedArray({1, 80, 100}, Type::float32, true);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->dataPointer()) % 64, 0u);
    EXPECT_EQ(array->strides(), (MLShape{8960, 112, 1}));
    // count covers logical elements, 80 × 100, and leaves out the padding that the strides add.
    EXPECT_EQ(array->count(), 8000);
    const float* storage = array->data<float>();
    // Walks the storage rather than the logical elements, so padding has to be zero as well.
    for (std::int64_t i = 0; i < array->storageElementCount(); ++i) {
        ASSERT_EQ(storage[i], 0.0f) << i;
    }

    const auto halves = ANEMemoryUtils::createAlignedArray({3}, Type::float16, false);
    // Three elements of 2 bytes: the start address is aligned, but the reported size is not
    // rounded up.
    EXPECT_EQ(halves->storageByteCount(), 6u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(halves->dataPointer()) % 64, 0u);

    // A negative dimension is reported as invalidShape at this level; through ANEMemoryOptimizer
    // the same mistake appears as memoryAllocationFailed.
    EXPECT_EQ(failureCaseOf([] {
                  ANEMemoryUtils::createAlignedArray({2, -1}, Type::float32, true);
              }),
              ErrorCase::invalidShape);
}

TEST(ANEMemoryUtilsTest, StrideAwareCopyMovesRowsBetweenLayouts) {
    // 200 values are two rows of 100 without gaps. The destination needs 224 slots because each
    // row takes 112.
    std::vector<float> packed(200);
    for (std::size_t i = 0; i < packed.size(); ++i) {
        packed[i] = static_cast<float>(i);
    }
    // The source holds no negative number, so a -1 left in the gap proves that the copy skipped
    // it.
    std::vector<float> padded(224, -1);
    ANEMemoryUtils::strideAwareCopy(*over(packed, {2, 100}, {100, 1}),
                                    *over(padded, {2, 100}, {112, 1}));
    for (std::size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(padded[i], packed[i]);              // row 0 at byte 0
        ASSERT_EQ(padded[112 + i], packed[100 + i]);  // row 1 at byte 448
    }
    for (std::size_t i = 100; i < 112; ++i) {
        ASSERT_EQ(padded[i], -1) << "padding written at " << i;
    }

    std::vector<float> samePadding(224, 0);
    ANEMemoryUtils::strideAwareCopy(*over(padded, {2, 100}, {112, 1}),
                                    *over(samePadding, {2, 100}, {112, 1}));
    // 212 is 112 + 100, the end of the last row's elements. The range includes the gap after row
    // 0, where the source holds -1 and the target held 0, so with equal strides that padding is
    // carried over too. The 12 slots after the last row are not compared.
    EXPECT_TRUE(std::equal(padded.begin(), padded.begin() + 212, samePadding.begin()));
}

TEST(ANEMemoryUtilsTest, StrideAwareCopyRefusesMismatchedArraysWithoutWriting) {
    // Ones against zeros: any element copied before a refusal would change destination.
    std::vector<float> source(12, 1);
    std::vector<float> destination(12, 0);
    const auto halves = ANEMemoryUtils::createAlignedArray({2, 3}, Type::float16, true);
    struct Case {
        const char* label;
        std::shared_ptr<MLMultiArray> from;
        std::shared_ptr<MLMultiArray> to;
        ErrorCase expected;
    };
    // Shapes must match exactly, so a smaller source is refused just like a larger one. The
    // strided case has equal shapes, but its elements lie 2 apart within a row, and that is
    // refused as an invalid shape.
    const Case cases[] = {
        {"smaller source", over(source, {2, 2}, {2, 1}), over(destination, {2, 3}, {3, 1}),
         ErrorCase::invalidShape},
        {"larger source", over(source, {3, 4}, {4, 1}), over(destination, {2, 3}, {3, 1}),
         ErrorCase::invalidShape},
        {"data type", over(source, {2, 3}, {3, 1}), halves, ErrorCase::unsupportedDataType},
        {"strided rows", over(source, {2, 3}, {6, 2}), over(destination, {2, 3}, {3, 1}),
         ErrorCase::invalidShape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(failureCaseOf([&] { ANEMemoryUtils::strideAwareCopy(*c.from, *c.to); }),
                  c.expected);
        // The check has to come before the first write, so a caller that catches the error finds
        // its destination unchanged.
        EXPECT_EQ(destination, std::vector<float>(12, 0));
    }
}

TEST(ANEMemoryUtilsTest, HalfPrecisionConversionHonoursBothLayouts) {
    // Rows of 20 are padded to 32 in the result; the source is padded to 24.
    std::vector<float> storage(3 * 24, -7);
    const auto source = over(storage, {3, 20}, {24, 1});
    for (std::int64_t i = 0; i < source->count(); ++i) {
        // setValue takes a logical index, so the 60 values from -2 to about 3.9 go around the
        // padding.
        source->setValue(i, 0.1 * static_cast<double>(i) - 2);
    }
    const auto converted = ANEMemoryUtils::convertToFloat16(*source);
    EXPECT_EQ(converted->dataType(), Type::float16);
    EXPECT_EQ(converted->strides(), (MLShape{32, 1}));
    for (std::int64_t i = 0; i < source->count(); ++i) {
        // Steps of 0.1 are not exact in half precision, so the expected value makes the same trip
        // from float to half and back before the exact comparison.
        ASSERT_EQ(converted->value(i), platform::dsp::halfToFloat(platform::dsp::floatToHalf(
                                           static_cast<float>(source->value(i)))))
            << i;
    }

    // Integer arrays are refused, not converted.
    const auto integers = ANEMemoryUtils::createAlignedArray({4}, Type::int32, true);
    EXPECT_EQ(failureCaseOf([&] { ANEMemoryUtils::convertToFloat16(*integers); }),
              ErrorCase::unsupportedDataType);
}

TEST(ANEMemoryUtilsTest, ZeroCopyViewsAliasTheSourceAndStayInsideIt) {
    const auto source = ANEMemoryUtils::createAlignedArray({120}, Type::float32, true);
    EXPECT_EQ(failureCaseOf([&] { ANEMemoryUtils::createZeroCopyView(*source, 50, {100}); }),
              ErrorCase::invalidShape);

    // The view covers source elements 20 to 119, so its first and last elements are checked at
    // those positions.
    const auto view = ANEMemoryUtils::createZeroCopyView(*source, 20, {100});
    view->setValue(0, 1);
    view->setValue(99, 2);
    EXPECT_EQ(source->value(20), 1);
    EXPECT_EQ(source->value(119), 2);

    // Transposed strides reach six elements, though their first stride times the first
    // dimension is only three.
    EXPECT_EQ(failureCaseOf([&] {
                  // The last element lies 2 × 1 + 1 × 3 = 5 slots after the first, so the view
                  // spans six. From 115 that needs 121 of 120 elements; from 114 it ends exactly
                  // at 120.
                  ANEMemoryUtils::createZeroCopyView(*source, 115, {3, 2}, MLShape{1, 3});
              }),
              ErrorCase::invalidShape);
    EXPECT_NO_THROW(ANEMemoryUtils::createZeroCopyView(*source, 114, {3, 2}, MLShape{1, 3}));
    EXPECT_EQ(failureCaseOf([&] { ANEMemoryUtils::createZeroCopyView(*source, -1, {2}); }),
              ErrorCase::invalidShape);
}
