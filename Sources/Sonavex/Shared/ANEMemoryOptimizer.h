#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Shared/ANEMemoryUtils.h"

namespace sonavex {

// The aligned-memory services a model pipeline owns: allocation with errors in the
// diarizers' terms, a keyed pool of reusable arrays, sample copies and zero-copy views.
// Pipelines share one optimizer through std::shared_ptr.
class ANEMemoryOptimizer {
  public:
    // Allocation goes through ANEMemoryUtils, whose layout these figures describe.
    static constexpr std::int64_t aneAlignment = ANEMemoryUtils::aneAlignment;  // bytes
    static constexpr std::int64_t aneTileSize = ANEMemoryUtils::aneTileSize;    // elements

    ANEMemoryOptimizer() = default;
    ANEMemoryOptimizer(const ANEMemoryOptimizer&) = delete;
    ANEMemoryOptimizer& operator=(const ANEMemoryOptimizer&) = delete;

    // A zero-filled aligned array (ANEMemoryUtils); any failure is
    // DiarizerError::memoryAllocationFailed.
    std::shared_ptr<platform::ml::MLMultiArray> createAlignedArray(
        const platform::ml::MLShape& shape, platform::ml::MLMultiArrayDataType dataType) const;

    // Copies min(destination count - offset, source count) samples into the destination's
    // elements from `offset` on, in logical order through its strides; with `pad` the
    // elements after them are zeroed. Elements before `offset` are never touched. Nothing is
    // written to a destination that is not float32, nor when the offset lies outside it.
    void optimizedCopy(std::span<const float> source, platform::ml::MLMultiArray& destination,
                       std::int64_t offset, bool pad) const;

    // A view of the given shape, laid out with the optimal strides, over the source's
    // storage from `offset` elements in. Throws DiarizerError::invalidArrayBounds when it
    // would reach past the source's storage. The source must outlive the view.
    std::shared_ptr<platform::ml::MLMultiArray> createZeroCopyView(
        platform::ml::MLMultiArray& source, const platform::ml::MLShape& shape,
        std::int64_t offset) const;

    // The array pooled under `key` when its shape and data type match, as the last user left
    // it; otherwise a new zero-filled one, pooled under the key in place of any other.
    std::shared_ptr<platform::ml::MLMultiArray> getPooledBuffer(
        const std::string& key, const platform::ml::MLShape& shape,
        platform::ml::MLMultiArrayDataType dataType);
    // Pools a new zero-filled array under `key`, replacing whatever was there.
    void initializePooledBuffer(const std::string& key, const platform::ml::MLShape& shape,
                                platform::ml::MLMultiArrayDataType dataType);
    void clearBufferPool();

  private:
    std::unordered_map<std::string, std::shared_ptr<platform::ml::MLMultiArray>> bufferPool_;
    // Held across lookup, allocation and store, so concurrent callers never make two arrays
    // for one key.
    std::mutex bufferLock_;
};

}  // namespace sonavex
