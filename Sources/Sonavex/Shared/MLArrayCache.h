#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// Recycles model input arrays by shape and data type, so that fixed-shape inputs are
// allocated once and reused from call to call. Arrays come back as their last user left
// them; callers fill them before use. Calls run one at a time.
class MLArrayCache {
  public:
    struct CacheKey {
        std::vector<std::int64_t> shape;
        platform::ml::MLMultiArrayDataType dataType = platform::ml::MLMultiArrayDataType::float32;

        bool operator==(const CacheKey&) const = default;
    };

    struct CacheKeyHash {
        std::size_t operator()(const CacheKey& key) const;
    };

    explicit MLArrayCache(std::int64_t maxCacheSize);
    MLArrayCache(const MLArrayCache&) = delete;
    MLArrayCache& operator=(const MLArrayCache&) = delete;

    // The array returned last under the key, or a new zero-filled aligned one. Allocation
    // failures (ANEMemoryUtils) are thrown.
    std::shared_ptr<platform::ml::MLMultiArray> getArray(
        const std::vector<std::int64_t>& shape, platform::ml::MLMultiArrayDataType dataType);

    // Keeps the array for reuse while its key's list is under its share of the budget: the
    // whole budget while the cache holds at most one key, else the budget divided by the
    // number of keys. Otherwise the array is dropped.
    void returnArray(std::shared_ptr<platform::ml::MLMultiArray> array);

    // Replaces each key's list with fresh zero-filled arrays: 5 for a single pair, else
    // min(budget / pairs, 5) each. A pair whose allocation fails keeps its list.
    void prewarm(
        const std::vector<std::pair<std::vector<std::int64_t>, platform::ml::MLMultiArrayDataType>>&
            shapes);

    // Forgets every key and every cached array.
    void clear();

    // How many arrays wait under the key.
    std::size_t cachedArrayCount(const std::vector<std::int64_t>& shape,
                                 platform::ml::MLMultiArrayDataType dataType) const;

  private:
    std::unordered_map<CacheKey, std::vector<std::shared_ptr<platform::ml::MLMultiArray>>,
                       CacheKeyHash>
        cache_;
    std::int64_t maxCacheSize_;
    // Every call holds it throughout: none of them waits on other work.
    mutable std::mutex mutex_;
};

// The process-wide cache with a budget of 100 arrays, made on first use.
MLArrayCache& sharedMLArrayCache();

}  // namespace sonavex
