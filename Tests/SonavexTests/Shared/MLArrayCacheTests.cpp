/*
 * Exercises a cache of multi-dimensional arrays keyed by shape and data type. Arrays enter through
 * returnArray or prewarm and leave through getArray. Comparing pointers tells a reused array from
 * a new one, while cachedArrayCount shows how many lie idle under a key. All tests but the last
 * build their own caches with a budget of 100, so none depends on what another left behind.
 */
#include "Sonavex/Shared/MLArrayCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

using platform::ml::MLMultiArray;
using sonavex::MLArrayCache;
using Type = platform::ml::MLMultiArrayDataType;
using Shape = std::vector<std::int64_t>;

namespace {

const Shape audioShape{1, 240000};

// Keeps all taken arrays alive together, so no array can go back to the cache during the loop and
// be handed out twice.
std::vector<std::shared_ptr<MLMultiArray>> takeArrays(MLArrayCache& cache, const Shape& shape,
                                                      std::size_t count) {
    std::vector<std::shared_ptr<MLMultiArray>> arrays;
    for (std::size_t i = 0; i < count; ++i) {
        arrays.push_back(cache.getArray(shape, Type::float32));
    }
    return arrays;
}

}  // namespace

TEST(MLArrayCacheTest, ReturnedArraysComeBackLastInFirstOutWithTheirContents) {
    MLArrayCache cache(100);
    const auto first = cache.getArray(audioShape, Type::float32);
    EXPECT_EQ(first->value(0), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first->dataPointer()) % 64, 0u);
    const auto second = cache.getArray(audioShape, Type::float32);
    first->setValue(0, 0.25);

    // The order matters: second goes in last, so it must come out first.
    cache.returnArray(first);
    cache.returnArray(second);
    EXPECT_EQ(cache.getArray(audioShape, Type::float32), second);
    const auto again = cache.getArray(audioShape, Type::float32);
    EXPECT_EQ(again, first);
    // The 0.25 written before the return is still there, so a caller who reuses an array can't
    // count on zeros.
    EXPECT_EQ(again->value(0), 0.25);

    // Another data type is another key.
    cache.returnArray(again);
    EXPECT_NE(cache.getArray(audioShape, Type::float16), again);
}

TEST(MLArrayCacheTest, EachKeyKeepsItsShareOfTheBudget) {
    MLArrayCache cache(100);
    auto arrays = takeArrays(cache, {1, 16}, 101);
    // Return 101 finds 100 arrays already stored and is dropped by the cache. The vector still
    // owns that array, so its address can't be reused by the new one compared below.
    for (const auto& array : arrays) {
        cache.returnArray(array);
    }
    EXPECT_EQ(cache.cachedArrayCount({1, 16}, Type::float32), 100u);
    // The array over the budget was released: taking 101 again makes one new array.
    const auto again = takeArrays(cache, {1, 16}, 101);
    EXPECT_EQ(std::ranges::find(arrays, again.back()), arrays.end());
    // Compared as sets because last in, first out hands the arrays back in reverse order.
    EXPECT_EQ(std::set(again.begin(), again.begin() + 100),
              std::set(arrays.begin(), arrays.begin() + 100));

    MLArrayCache shared(100);
    // Four keys share the budget, 100 / 4 = 25 each. Key {1} already holds one array, so the 30
    // returns below stop at 25 and not at 31.
    for (std::int64_t key = 1; key <= 4; ++key) {
        shared.returnArray(MLMultiArray::make({key}, Type::float32));
    }
    for (int i = 0; i < 30; ++i) {
        shared.returnArray(MLMultiArray::make({1}, Type::float32));
    }
    EXPECT_EQ(shared.cachedArrayCount({1}, Type::float32), 25u);
}

TEST(MLArrayCacheTest, PrewarmingFillsEachKeyWithItsShare) {
    struct Case {
        std::size_t pairs;
        std::size_t perKey;
    };
    // The share is 100 / pairs in whole numbers, at most 5: 100 and 50 are cut to 5, 100 / 30
    // gives 3, and 100 / 120 gives 0.
    for (const auto& c : {Case{1, 5}, Case{2, 5}, Case{30, 3}, Case{120, 0}}) {
        SCOPED_TRACE(c.pairs);
        MLArrayCache cache(100);
        cache.returnArray(MLMultiArray::make({1}, Type::int32));  // replaced by prewarming
        std::vector<std::pair<Shape, Type>> shapes;
        for (std::size_t i = 1; i <= c.pairs; ++i) {
            shapes.emplace_back(Shape{static_cast<std::int64_t>(i)}, Type::int32);
        }
        cache.prewarm(shapes);
        EXPECT_EQ(cache.cachedArrayCount({1}, Type::int32), c.perKey);
        EXPECT_EQ(cache.cachedArrayCount({static_cast<std::int64_t>(c.pairs)}, Type::int32),
                  c.perKey);
        if (c.perKey > 0) {
            EXPECT_EQ(cache.getArray({1}, Type::int32)->value(0), 0);
        }
    }
}

TEST(MLArrayCacheTest, PrewarmingSkipsPairsItCannotAllocateAndKeepsTheLastOfARepeatedKey) {
    MLArrayCache cache(100);
    const auto kept = MLMultiArray::make({3}, Type::float32);
    cache.returnArray(kept);
    // The pair with the negative size still counts towards the three that divide the budget, yet
    // doesn't stop the pairs after it.
    cache.prewarm({{{2, -1}, Type::float32}, {{4}, Type::float32}, {{4}, Type::float32}});
    EXPECT_EQ(cache.cachedArrayCount({2, -1}, Type::float32), 0u);
    EXPECT_EQ(cache.cachedArrayCount({4}, Type::float32), 5u);  // 100 / 3 pairs, at most 5
    // Prewarming leaves a key it wasn't given alone, so the array returned earlier is still there.
    EXPECT_EQ(cache.getArray({3}, Type::float32), kept);

    cache.clear();
    EXPECT_EQ(cache.cachedArrayCount({4}, Type::float32), 0u);
    // The shape that prewarming passes over quietly is an error when asked for directly.
    EXPECT_THROW(cache.getArray({2, -1}, Type::float32), std::exception);
}

TEST(MLArrayCacheTest, TheSharedCacheIsOneObject) {
    EXPECT_EQ(&sonavex::sharedMLArrayCache(), &sonavex::sharedMLArrayCache());
}
