// The copies between a stateful model's half-precision caches and plain lists: packed tensors as
// one block, padded rank-4 tensors element by element through their strides in logical order,
// and the refusals that come before anything is written.

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStateBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "TestSupport/Failures.h"

namespace sonavex::tests {
namespace {

namespace ml = platform::ml;
using platform::dsp::HalfBits;
using StateError = PocketTtsStateBuffers::StateError;

// Padding the copies must never touch.
constexpr HalfBits stateBufferSentinel = 0xBEEF;

// A tensor over storage the test owns, every storage element the sentinel.
struct PaddedTensor {
    // Declared before the array, since members are initialized in this order and the array wraps
    // this vector's data.
    std::vector<HalfBits> storage;
    std::shared_ptr<ml::MLMultiArray> array;

    // Allocates the span that shape and strides cover plus four spare elements, so a write
    // slightly past the tensor's end changes a sentinel and is noticed.
    PaddedTensor(ml::MLShape shape, ml::MLShape strides,
                 ml::MLMultiArrayDataType type = ml::MLMultiArrayDataType::float16)
        : storage(static_cast<std::size_t>(ml::storageElementCount(shape, strides)) + 4,
                  stateBufferSentinel),
          array(ml::MLMultiArray::wrapping(storage.data(), std::move(shape), type,
                                           std::move(strides))) {}

    // Counts the elements that still hold the sentinel, so it is exact only while no written value
    // equals 0xBEEF.
    std::int64_t untouched() const {
        return std::count(storage.begin(), storage.end(), stateBufferSentinel);
    }
};

// The values 1, 2, 3 and so on: all distinct, so a swapped element shows, and at the small counts
// used here never equal to the sentinel.
std::vector<HalfBits> countingHalves(std::int64_t count) {
    std::vector<HalfBits> values(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        values[i] = static_cast<HalfBits>(i + 1);
    }
    return values;
}

TEST(PocketTtsStateBuffersTest, PackedAndPaddedTensorsHoldTheListInLogicalOrder) {
    const ml::MLShape shape{1, 3, 2, 4};
    struct Layout {
        const char* label;
        ml::MLShape strides;
    };
    // The same 24 values go through three layouts. In the packed one the last element sits at
    // offset 23, with padded rows at 2*13 + 6 + 3 = 35, and with spread elements at 2*26 + 9 + 3*2
    // = 67.
    for (const Layout& layout :
         {Layout{"packed", {24, 8, 4, 1}}, Layout{"padded rows", {40, 13, 6, 1}},
          Layout{"spread elements", {80, 26, 9, 2}}}) {
        SCOPED_TRACE(layout.label);
        PaddedTensor tensor(shape, layout.strides);
        const auto values = countingHalves(24);
        PocketTtsStateBuffers::writeStateBuffer(values, *tensor.array, "k_cache0");
        for (std::int64_t p = 0; p < 3; ++p) {
            for (std::int64_t h = 0; h < 2; ++h) {
                for (std::int64_t d = 0; d < 4; ++d) {
                    // The leading dimension is 1 and adds nothing. For p=1, h=1, d=2 the padded
                    // rows give offset 13 + 6 + 2 = 21, which must hold list element 8 + 4 + 2 =
                    // 14, the value 15.
                    const auto at =
                        p * layout.strides[1] + h * layout.strides[2] + d * layout.strides[3];
                    EXPECT_EQ(tensor.storage[at], values[p * 8 + h * 4 + d]) << p << h << d;
                }
            }
        }
        EXPECT_EQ(tensor.untouched(), static_cast<std::int64_t>(tensor.storage.size()) - 24)
            << "only the tensor's own elements are written";
        // Reading back through the same strides must give the original list, without any padding
        // in it.
        EXPECT_EQ(PocketTtsStateBuffers::readStateBuffer(*tensor.array, "k_cache0"), values);
    }
}

TEST(PocketTtsStateBuffersTest, RefusalsComeBeforeAnyWrite) {
    struct Case {
        const char* label;
        ml::MLShape shape;
        ml::MLShape strides;
        ml::MLMultiArrayDataType type;
        std::int64_t supplied;
        StateError expected;
    };
    const auto f16 = ml::MLMultiArrayDataType::float16;
    // Each case breaks one rule: the element type, too few values, too many values in a padded
    // tensor, and padding at a rank other than 4. For the last, packed strides would be {4, 2, 1},
    // so {8, 3, 1} leaves gaps.
    const Case cases[] = {
        {"float32 state",
         {1, 2, 2, 2},
         {8, 4, 2, 1},
         ml::MLMultiArrayDataType::float32,
         8,
         StateError::unsupportedStateLayout("v_cache3")},
        {"fewer values",
         {1, 2, 2, 2},
         {8, 4, 2, 1},
         f16,
         7,
         StateError::stateBufferMismatch("v_cache3", 7, 8)},
        {"more values",
         {1, 2, 2, 2},
         {16, 8, 3, 1},
         f16,
         9,
         StateError::stateBufferMismatch("v_cache3", 9, 8)},
        {"padded rank 3",
         {2, 2, 2},
         {8, 3, 1},
         f16,
         8,
         StateError::unsupportedStateLayout("v_cache3")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        PaddedTensor tensor(test.shape, test.strides, test.type);
        const auto values = countingHalves(test.supplied);
        // The error is compared as a whole, so the buffer name and, for a mismatch, the supplied
        // and expected counts must be right as well.
        EXPECT_EQ(testsupport::failureOf<StateError>([&] {
                      PocketTtsStateBuffers::writeStateBuffer(values, *tensor.array, "v_cache3");
                  }),
                  test.expected);
        // Every element is still the sentinel, so the refusal came before the first write and left
        // no half-copied state.
        EXPECT_EQ(tensor.untouched(), static_cast<std::int64_t>(tensor.storage.size()));
    }
}

TEST(PocketTtsStateBuffersTest, ReadingChecksTheTypeAndLayoutButTakesTheTensorsOwnLength) {
    // A read is given no expected count, so the length follows from the shape: 1*2*2*3 = 12.
    PaddedTensor packed({1, 2, 2, 3}, {12, 6, 3, 1});
    EXPECT_EQ(PocketTtsStateBuffers::readStateBuffer(*packed.array, "k_cache0").size(), 12U);

    // The strides are packed, so the element type is the only reason to refuse this one.
    PaddedTensor float32({1, 2, 2, 2}, {8, 4, 2, 1}, ml::MLMultiArrayDataType::float32);
    EXPECT_EQ(testsupport::failureOf<StateError>(
                  [&] { PocketTtsStateBuffers::readStateBuffer(*float32.array, "k_cache1"); }),
              StateError::unsupportedStateLayout("k_cache1"));
    // Packed strides for this shape would be {2, 1}; the 3 leaves a gap after each row, and
    // padding is read only at rank 4.
    PaddedTensor rank2({4, 2}, {3, 1});
    EXPECT_EQ(testsupport::failureOf<StateError>(
                  [&] { PocketTtsStateBuffers::readStateBuffer(*rank2.array, "k_cache2"); }),
              StateError::unsupportedStateLayout("k_cache2"));
}

}  // namespace
}  // namespace sonavex::tests
