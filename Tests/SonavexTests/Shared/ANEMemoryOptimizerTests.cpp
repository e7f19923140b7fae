/*
 * Exercises the optimizer as the diarizer uses it: aligned allocation, copying floats into an
 * array at an offset, views that share memory, and a pool of buffers kept by key. Failures must
 * surface as DiarizerError with a fixed message, whatever went wrong underneath. The pool is the
 * state that lasts between calls, so its tests compare pointers to see whether a buffer was reused
 * or replaced. A last test checks that prefetching an array leaves its contents alone and copes
 * with an empty one.
 */
#include "Sonavex/Shared/ANEMemoryOptimizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "Sonavex/Shared/DiarizerError.h"
#include "Sonavex/Shared/NeuralEnginePrefetch.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/Ramps.h"

using platform::ml::MLMultiArray;
using platform::ml::MLShape;
using sonavex::ANEMemoryOptimizer;
using sonavex::DiarizerError;
using testsupport::valuesOf;
using Type = platform::ml::MLMultiArrayDataType;

namespace {

// 1, 2, 3, ...
std::vector<float> countingFromOne(std::size_t count) {
    return testsupport::ramp(count, 1.0f);
}

}  // namespace

TEST(ANEMemoryOptimizerTest, AllocationFailuresAreTheDiarizersMemoryError) {
    const ANEMemoryOptimizer optimizer;
    const auto array = optimizer.createAlignedArray({1, 1, 100}, Type::float32);
    // Buffers start on a 64-byte boundary, so the address must leave no remainder.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->dataPointer()) % 64, 0u);
    EXPECT_EQ(valuesOf(*array), std::vector<double>(100, 0));
    try {
        optimizer.createAlignedArray({1, -5}, Type::float32);
        // Reached only when the call above did not throw; without it the test would pass silently
        // in that case.
        ADD_FAILURE() << "a negative dimension was allocated";
    } catch (const DiarizerError& error) {
        EXPECT_EQ(error.errorCase(), DiarizerError::Case::memoryAllocationFailed);
        EXPECT_STREQ(error.what(), "Failed to allocate ANE-aligned memory.");
    }
}

TEST(ANEMemoryOptimizerTest, OptimizedCopyWritesFromTheOffsetAndPadsOnlyWhatFollows) {
    // One copy into a 16-element destination. The source always counts from 1, so each expected
    // value shows which source element landed there.
    struct Case {
        const char* label;
        std::size_t sourceCount;
        std::int64_t offset;
        bool pad;
        std::vector<double> expected;  // destination starts at -1 everywhere
    };
    // An offset outside 0 to 15 must write nothing at all, not even padding, although pad is true
    // in those rows.
    const std::vector<double> untouched(16, -1);
    // With 10 values at offset 4, indices 4 to 13 are filled and 14 and 15 are either zeroed or
    // left at -1. With 20 values only the first 12 fit, and the rest are dropped without an error.
    const Case cases[] = {
        {"short source, padded",
         10,
         4,
         true,
         {-1, -1, -1, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}},
        {"short source, unpadded",
         10,
         4,
         false,
         {-1, -1, -1, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -1}},
        {"long source", 20, 4, true, {-1, -1, -1, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"offset at the end", 5, 16, true, untouched},
        {"offset past the end", 5, 17, true, untouched},
        {"negative offset", 5, -1, true, untouched},
    };
    const ANEMemoryOptimizer optimizer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto destination = MLMultiArray::make({16}, Type::float32);
        for (std::int64_t i = 0; i < 16; ++i) {
            // -1 occurs in neither the source nor the padding, so an element that was not written
            // stays recognisable.
            destination->setValue(i, -1);
        }
        optimizer.optimizedCopy(countingFromOne(c.sourceCount), *destination, c.offset, c.pad);
        EXPECT_EQ(valuesOf(*destination), c.expected);
    }

    const auto integers = MLMultiArray::make({4}, Type::int32);
    // None of the values 1 to 4 may reach an int32 destination; it reads as zeros and the call
    // does not throw.
    optimizer.optimizedCopy(countingFromOne(4), *integers, 0, true);
    EXPECT_EQ(valuesOf(*integers), std::vector<double>(4, 0));
}

TEST(ANEMemoryOptimizerTest, OptimizedCopyFollowsPaddedRowsLogically) {
    const ANEMemoryOptimizer optimizer;
    const auto destination = optimizer.createAlignedArray({2, 10}, Type::float32);  // rows of 16
    float* storage = destination->data<float>();
    // 26 covers both rows in storage: 10 elements, 6 of padding, then 10 elements. It stops at the
    // last element of the second row.
    std::fill(storage, storage + 26, -1.0f);
    // The offset counts logical elements, not storage slots. Values 1 to 8 fill the rest of row 0,
    // and 9 lands at logical index 10, which is storage slot 16. The last three elements are
    // zeroed.
    optimizer.optimizedCopy(countingFromOne(15), *destination, 2, true);
    EXPECT_EQ(valuesOf(*destination), (std::vector<double>{-1, -1, 1,  2,  3,  4,  5,  6, 7, 8,
                                                           9,  10, 11, 12, 13, 14, 15, 0, 0, 0}));
    EXPECT_EQ(storage[10], -1);  // row padding untouched
    EXPECT_EQ(storage[15], -1);
}

TEST(ANEMemoryOptimizerTest, ZeroCopyViewsMustFitTheSource) {
    const ANEMemoryOptimizer optimizer;
    const auto source = optimizer.createAlignedArray({120}, Type::float32);
    try {
        // 50 + 100 is 150, beyond the 120 elements of the source. Here the shape comes before the
        // offset; ANEMemoryUtils::createZeroCopyView takes them the other way round.
        optimizer.createZeroCopyView(*source, {100}, 50);
        ADD_FAILURE() << "an oversized view was made";
    } catch (const DiarizerError& error) {
        EXPECT_EQ(error.errorCase(), DiarizerError::Case::invalidArrayBounds);
        EXPECT_STREQ(error.what(), "Array bounds exceeded for zero-copy view.");
    }
    // 20 + 100 is exactly 120, the largest view that still fits. Its element 99 is element 119 of
    // the source, so a write through the view shows there.
    const auto view = optimizer.createZeroCopyView(*source, {100}, 20);
    view->setValue(99, 3);
    EXPECT_EQ(source->value(119), 3);
}

TEST(ANEMemoryOptimizerTest, PooledBuffersAreReusedPerKeyUntilReplaced) {
    ANEMemoryOptimizer optimizer;
    const auto first = optimizer.getPooledBuffer("mel", {1, 80}, Type::float32);
    first->setValue(0, 5);
    const auto again = optimizer.getPooledBuffer("mel", {1, 80}, Type::float32);
    EXPECT_EQ(again, first);
    // A reused buffer is not cleared, so a caller that needs zeros must write them itself.
    EXPECT_EQ(again->value(0), 5);  // as the last user left it

    const auto reshaped = optimizer.getPooledBuffer("mel", {1, 40}, Type::float32);
    // The test still holds first, so its address cannot be handed out again and the pointer
    // comparison is reliable. The same goes for reshaped and initialized below.
    EXPECT_NE(reshaped, first);
    EXPECT_EQ(optimizer.getPooledBuffer("mel", {1, 40}, Type::float32), reshaped);
    // The element type counts as well as the shape: the same key and shape with another type gives
    // a different buffer.
    EXPECT_NE(optimizer.getPooledBuffer("mel", {1, 40}, Type::int32), reshaped);

    optimizer.initializePooledBuffer("mel", {1, 40}, Type::int32);
    const auto initialized = optimizer.getPooledBuffer("mel", {1, 40}, Type::int32);
    optimizer.clearBufferPool();
    // After clearing, the same request must allocate anew rather than find the earlier buffer.
    EXPECT_NE(optimizer.getPooledBuffer("mel", {1, 40}, Type::int32), initialized);
}

TEST(ANEMemoryOptimizerTest, ConcurrentCallersShareOnePooledBufferPerKey) {
    ANEMemoryOptimizer optimizer;
    std::vector<std::shared_ptr<MLMultiArray>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // i is captured by value because the loop goes on changing it while threads start. Each
        // thread writes only its own slot of seen, so the vector needs no lock.
        threads.emplace_back([&, i] {
            seen[i] = optimizer.getPooledBuffer("chunk", {1, 1, 160000}, Type::float32);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Read only after every thread has been joined. A set of equal pointers shrinks to one
    // element; two threads that each made a buffer would leave more.
    EXPECT_EQ(std::set(seen.begin(), seen.end()).size(), 1u);
}

TEST(ANEMemoryOptimizerTest, PrefetchReadsOnlyArraysThatHaveElements) {
    // A zero dimension means there are no elements, so there is nothing to read.
    const auto empty = MLMultiArray::make({0, 4}, Type::float32);
    EXPECT_NO_THROW(sonavex::prefetchToNeuralEngine(*empty));
    const auto array = MLMultiArray::make({2, 2}, Type::float16);
    // 1.5 is exact in half precision, so the comparison below needs no tolerance.
    array->setValue(3, 1.5);
    sonavex::prefetchToNeuralEngine(*array);
    EXPECT_EQ(valuesOf(*array), (std::vector<double>{0, 0, 0, 1.5}));
}
