#pragma once

#include <memory>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The state tensors a cache-aware streaming encoder carries from window to window: made
// zero-filled at the start of a stream, then replaced by the arrays the model returns (never
// copied element by element).
namespace EncoderCacheManager {

// The shapes of one encoder's channel cache, time cache and cache-length tensor.
struct CacheConfig {
    platform::ml::MLShape channelShape{};
    platform::ml::MLShape timeShape{};
    platform::ml::MLShape lenShape{};

    bool operator==(const CacheConfig&) const = default;
};

struct Caches {
    // Float32.
    std::shared_ptr<platform::ml::MLMultiArray> channel;
    // Float32.
    std::shared_ptr<platform::ml::MLMultiArray> time;
    // Int32.
    std::shared_ptr<platform::ml::MLMultiArray> length;
};

// Each output the model returned as a multi-array; null where it is missing or no array.
struct CacheOutputs {
    std::shared_ptr<platform::ml::MLMultiArray> channel;
    std::shared_ptr<platform::ml::MLMultiArray> time;
    std::shared_ptr<platform::ml::MLMultiArray> length;
};

// A new array of the shape and type with every element 0; the platform's refusal of the shape
// is thrown.
std::shared_ptr<platform::ml::MLMultiArray> createZeroArray(
    const platform::ml::MLShape& shape, platform::ml::MLMultiArrayDataType dataType);

// Three new zero-filled caches; when any cannot be made, its failure is thrown and none is
// returned.
Caches createInitialCaches(const CacheConfig& config);

CacheOutputs extractCachesFromOutput(const platform::ml::MLFeatureProvider& output,
                                     const std::string& channelKey, const std::string& timeKey,
                                     const std::string& lenKey);

}  // namespace EncoderCacheManager

}  // namespace sonavex
