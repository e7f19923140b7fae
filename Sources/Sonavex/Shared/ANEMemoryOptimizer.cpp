/*
 * Puts a pool, a bounds-checked view and a padded copy on top of ANEMemoryUtils, which decides the
 * memory layout. Pool requests go through createAlignedArray, so a failed allocation reaches the
 * caller as a DiarizerError. The pool map is the only shared state and is touched only under
 * bufferLock_. The lock guards the map and not the contents of the arrays, so callers that share a
 * key must coordinate their own reads and writes.
 */
#include "Sonavex/Shared/ANEMemoryOptimizer.h"

#include <algorithm>
#include <exception>

#include "Sonavex/Shared/ANEMemoryUtils.h"
#include "Sonavex/Shared/ConfigChecks.h"
#include "Sonavex/Shared/DiarizerError.h"

namespace sonavex {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

std::shared_ptr<MLMultiArray> ANEMemoryOptimizer::createAlignedArray(
    const MLShape& shape, MLMultiArrayDataType dataType) const {
    try {
        return ANEMemoryUtils::createAlignedArray(shape, dataType, true);
    } catch (const std::exception&) {
        throw DiarizerError::memoryAllocationFailed();
    }
}

void ANEMemoryOptimizer::optimizedCopy(std::span<const float> source, MLMultiArray& destination,
                                       std::int64_t offset, bool pad) const {
    // An offset equal to the count passes this check and then copies and pads nothing.
    if (destination.dataType() != MLMultiArrayDataType::float32 || offset < 0 ||
        offset > destination.count()) {
        return;
    }
    // With 10 elements, offset 4 and 3 samples, copied is 3: elements 4 to 6 are written, and
    // padding zeroes 7 to 9.
    const auto copied =
        std::min(destination.count() - offset, static_cast<std::int64_t>(source.size()));
    float* storage = destination.data<float>();
    if (destination.isContiguous()) {
        std::copy_n(source.begin(), copied, storage + offset);
        if (pad) {
            std::fill(storage + offset + copied, storage + destination.count(), 0.0f);
        }
        return;
    }
    // Padded rows: each logical element goes to its own place in the storage.
    for (std::int64_t i = 0; i < copied; ++i) {
        storage[destination.storageOffset(offset + i)] = source[static_cast<std::size_t>(i)];
    }
    if (pad) {
        for (std::int64_t index = offset + copied; index < destination.count(); ++index) {
            storage[destination.storageOffset(index)] = 0.0f;
        }
    }
}

std::shared_ptr<MLMultiArray> ANEMemoryOptimizer::createZeroCopyView(MLMultiArray& source,
                                                                     const MLShape& shape,
                                                                     std::int64_t offset) const {
    auto strides = ANEMemoryUtils::calculateOptimalStrides(shape);
    const std::int64_t needed =
        shape.empty() ? 0 : platform::ml::storageElementCount(shape, strides);
    // The sum is empty when offset plus needed overflows, so a huge offset is refused rather than
    // wrapping round to a small end.
    const auto end = ConfigChecks::checkedSum({offset, needed});
    if (offset < 0 || !end || *end > source.storageElementCount()) {
        throw DiarizerError::invalidArrayBounds();
    }
    return MLMultiArray::view(source, offset, shape, std::move(strides));
}

std::shared_ptr<MLMultiArray> ANEMemoryOptimizer::getPooledBuffer(const std::string& key,
                                                                  const MLShape& shape,
                                                                  MLMultiArrayDataType dataType) {
    std::lock_guard lock(bufferLock_);
    const auto found = bufferPool_.find(key);
    // A key whose shape or type has changed counts as a miss, so a caller does not get an array of
    // the wrong size.
    if (found != bufferPool_.end() && found->second->shape() == shape &&
        found->second->dataType() == dataType) {
        return found->second;
    }
    // Allocation comes before the map is changed, so if it throws, the old entry stays.
    // createAlignedArray takes no lock itself, which matters because bufferLock_ is not recursive.
    auto array = createAlignedArray(shape, dataType);
    // Replacing an entry drops only the pool's reference; a caller still holding the old array
    // keeps it alive.
    bufferPool_.insert_or_assign(key, array);
    return array;
}

void ANEMemoryOptimizer::initializePooledBuffer(const std::string& key, const MLShape& shape,
                                                MLMultiArrayDataType dataType) {
    std::lock_guard lock(bufferLock_);
    bufferPool_.insert_or_assign(key, createAlignedArray(shape, dataType));
}

void ANEMemoryOptimizer::clearBufferPool() {
    std::lock_guard lock(bufferLock_);
    // Arrays still held by callers survive this; later requests for their keys allocate new ones.
    bufferPool_.clear();
}

}  // namespace sonavex
