/*
 * Checks filling and copying of multi-dimensional arrays whose rows may be packed or padded and
 * whose element types may differ. Arrays are built with known values, passed to resetData or
 * copyData, then read back in logical order through valuesOf. Padded cases wrap a local buffer, so
 * the bytes between rows can be inspected too.
 */
#include "Sonavex/Shared/MLMultiArrayData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TestSupport/MultiArrayValues.h"

using platform::ml::MLMultiArray;
using platform::ml::MLShape;
using sonavex::copyData;
using sonavex::resetData;
using testsupport::valuesOf;
using Type = platform::ml::MLMultiArrayDataType;

namespace {

// Counts from 1, so {2, 3} holds 1 to 6. With no zero among the values, a reset to 0 that missed
// an element would show.
std::shared_ptr<MLMultiArray> numbered(MLShape shape, Type type = Type::float32) {
    auto array = MLMultiArray::make(std::move(shape), type);
    for (std::int64_t i = 0; i < array->count(); ++i) {
        array->setValue(i, static_cast<double>(i + 1));
    }
    return array;
}

}  // namespace

TEST(MLMultiArrayDataTest, ResetSetsEveryElementOfEveryTypeAndLayout) {
    struct Case {
        // The value passed in and the value read back differ where the type can't hold it: 0.1
        // becomes the nearest float16, and 1.5 loses its fraction as int32.
        Type type;
        double value;
        double stored;
    };
    const Case cases[] = {
        {Type::float32, 0, 0},
        {Type::float32, 1.5, 1.5},
        {Type::float16, 0, 0},
        {Type::float16, 1.5, 1.5},
        {Type::float16, 0.1, 0.0999755859375},
        {Type::float64, -2.25, -2.25},
        {Type::int32, 1.5, 1},
        {Type::int32, -7, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(platform::ml::toString(c.type)) + " " + std::to_string(c.value));
        const auto packed = numbered({3, 5}, c.type);
        resetData(*packed, c.value);
        EXPECT_EQ(valuesOf(*packed), std::vector<double>(15, c.stored));

        // Padded rows: every element is set, the padding keeps its bytes.
        std::vector<std::int64_t> storage(3 * 8, -1);  // wide enough for any element type
        // A stride of 8 for rows of 5 leaves elements 5 to 7 of each row as padding. Storage
        // filled with -1 makes every byte 0xff beforehand.
        const auto padded = MLMultiArray::wrapping(storage.data(), {3, 5}, c.type, {8, 1});
        resetData(*padded, c.value);
        EXPECT_EQ(valuesOf(*padded), std::vector<double>(15, c.stored));
        const auto size = platform::ml::elementSize(c.type);
        const auto* bytes = reinterpret_cast<const unsigned char*>(storage.data());
        // Looks at the gap after the first row; for float32 that is bytes 20 to 31.
        for (std::size_t byte = 5 * size; byte < 8 * size; ++byte) {
            ASSERT_EQ(bytes[byte], 0xff) << "padding byte " << byte;
        }
    }
}

TEST(MLMultiArrayDataTest, CopyMatchesLogicalElementsAcrossLayoutsAndTypes) {
    const auto source = numbered({2, 3});
    const auto same = MLMultiArray::make({2, 3}, Type::float32);
    copyData(*same, *source);
    EXPECT_EQ(valuesOf(*same), valuesOf(*source));

    std::vector<float> storage(8, -1);
    // Rows of 3 with a stride of 4 leave storage indexes 3 and 7 as padding, which must stay -1.
    const auto padded = MLMultiArray::wrapping(storage.data(), {2, 3}, Type::float32, {4, 1});
    copyData(*padded, *source);
    EXPECT_EQ(storage, (std::vector<float>{1, 2, 3, -1, 4, 5, 6, -1}));

    // Elements pair up by logical position, not by index pair or memory offset: the 4 that opens
    // row 1 of the source lands in row 1, column 1 here.
    const auto reshaped = MLMultiArray::make({3, 2}, Type::float64);
    copyData(*reshaped, *padded);
    EXPECT_EQ(valuesOf(*reshaped), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(MLMultiArrayDataTest, CopyFromASmallerSourceFillsOnlyTheLeadingElements) {
    const auto receiver = MLMultiArray::make({2, 4}, Type::float32);
    // The -1 marks which elements the shorter copy left alone.
    resetData(*receiver, -1);
    copyData(*receiver, *numbered({3}));
    EXPECT_EQ(valuesOf(*receiver), (std::vector<double>{1, 2, 3, -1, -1, -1, -1, -1}));

    // The other way round, the copy stops at the receiver's 4 elements and ignores the remaining
    // 6.
    const auto larger = numbered({10});
    const auto small = MLMultiArray::make({4}, Type::float32);
    copyData(*small, *larger);
    EXPECT_EQ(valuesOf(*small), (std::vector<double>{1, 2, 3, 4}));
}
