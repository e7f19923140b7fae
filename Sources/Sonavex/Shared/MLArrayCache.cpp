/*
 * Keeps lists of idle model input arrays, one list per shape and data type, behind a single mutex.
 * Taking an array moves it out of its list, or allocates one when none is waiting; handing it back
 * files it under the key read from the array itself, unless that list is full. Prewarming fills
 * lists ahead of the first request. An array in use is not tracked, so the budget limits waiting
 * arrays and not those handed out.
 */
#include "Sonavex/Shared/MLArrayCache.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "Sonavex/Shared/ANEMemoryUtils.h"

namespace sonavex {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

constexpr std::int64_t prewarmedArraysPerKey = 5;

}  // namespace

std::size_t MLArrayCache::CacheKeyHash::operator()(const CacheKey& key) const {
    std::size_t hash = std::hash<std::size_t>{}(key.shape.size());
    const auto combine = [&hash](std::size_t value) {
        // Each step mixes in the hash so far, so the order of dimensions counts: {80, 100} and
        // {100, 80} generally hash differently, where a plain XOR would make them collide.
        hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    };
    for (const auto dimension : key.shape) {
        combine(std::hash<std::int64_t>{}(dimension));
    }
    combine(std::hash<std::int32_t>{}(platform::ml::rawValue(key.dataType)));
    return hash;
}

MLArrayCache::MLArrayCache(std::int64_t maxCacheSize) : maxCacheSize_(maxCacheSize) {}

std::shared_ptr<MLMultiArray> MLArrayCache::getArray(const std::vector<std::int64_t>& shape,
                                                     MLMultiArrayDataType dataType) {
    std::lock_guard lock(mutex_);
    const auto found = cache_.find({shape, dataType});
    // Taking the last array leaves its key in the map with an empty list, so finding the key is
    // not enough: back() on an empty vector is undefined.
    if (found != cache_.end() && !found->second.empty()) {
        auto array = std::move(found->second.back());
        found->second.pop_back();
        return array;
    }
    return ANEMemoryUtils::createAlignedArray(shape, dataType, true);
}

// The caller gives the array up here: a pointer kept and used afterwards would share its contents
// with whoever gets the array next.
void MLArrayCache::returnArray(std::shared_ptr<MLMultiArray> array) {
    if (!array) {
        return;
    }
    std::lock_guard lock(mutex_);
    CacheKey key{array->shape(), array->dataType()};
    const auto keyCount = static_cast<std::int64_t>(cache_.size());
    // Keys with emptied lists count too, and a new key is not counted until its first array is
    // stored. With a budget of 100, three keys allow 100 / 3 = 33 arrays each. The test for two or
    // more also avoids dividing by zero on an empty cache.
    const auto bound = keyCount >= 2 ? maxCacheSize_ / keyCount : maxCacheSize_;
    const auto found = cache_.find(key);
    const auto held = found == cache_.end() ? 0 : static_cast<std::int64_t>(found->second.size());
    if (held >= bound) {
        return;  // over this key's share: the array is released
    }
    cache_[std::move(key)].push_back(std::move(array));
}

void MLArrayCache::prewarm(
    const std::vector<std::pair<std::vector<std::int64_t>, MLMultiArrayDataType>>& shapes) {
    if (shapes.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    const auto pairCount = static_cast<std::int64_t>(shapes.size());
    // With a budget of 100, 8 pairs give min(12, 5) = 5 arrays each and 30 pairs give min(3, 5) =
    // 3.
    const auto perKey = pairCount == 1 ? prewarmedArraysPerKey
                                       : std::min(maxCacheSize_ / pairCount, prewarmedArraysPerKey);
    for (const auto& [shape, dataType] : shapes) {
        // Filled locally first, so a failure partway releases the new arrays and leaves the cached
        // list untouched.
        std::vector<std::shared_ptr<MLMultiArray>> arrays;
        try {
            for (std::int64_t i = 0; i < perKey; ++i) {
                arrays.push_back(ANEMemoryUtils::createAlignedArray(shape, dataType, true));
            }
        } catch (const std::exception&) {
            continue;  // prewarming is an optimisation; the key keeps what it had
        }
        cache_.insert_or_assign(CacheKey{shape, dataType}, std::move(arrays));
    }
}

void MLArrayCache::clear() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

std::size_t MLArrayCache::cachedArrayCount(const std::vector<std::int64_t>& shape,
                                           MLMultiArrayDataType dataType) const {
    std::lock_guard lock(mutex_);
    const auto found = cache_.find({shape, dataType});
    return found == cache_.end() ? 0 : found->second.size();
}

MLArrayCache& sharedMLArrayCache() {
    // Never destroyed, so arrays may still be returned while the process winds down.
    static auto* cache = new MLArrayCache(100);
    return *cache;
}

}  // namespace sonavex
