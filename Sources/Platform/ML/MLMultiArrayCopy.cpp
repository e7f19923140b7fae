/*
 * Copies raw element bytes between two arrays of equal shape and type, converting nothing. The
 * copy uses the largest block the strides allow: the whole array, else a row at a time, else
 * single elements. A packed duplicate goes through the same routine, while the overlap test looks
 * at address ranges alone.
 */
#include "Platform/ML/MLMultiArrayCopy.h"

#include <cstdint>
#include <cstring>

#include "Platform/ML/MLModelError.h"

namespace platform::ml {

void copyMultiArrayElements(const MLMultiArray& source, MLMultiArray& destination) {
    if (source.shape() != destination.shape() || source.dataType() != destination.dataType()) {
        throw MLModelError::invalidMultiArray(
            "cannot copy " + std::string(toString(source.dataType())) + " " +
            formatShape(source.shape()) + " into " + std::string(toString(destination.dataType())) +
            " " + formatShape(destination.shape()));
    }
    // Strides and row offsets count elements, so they are scaled by this size before being added
    // to byte pointers. It is signed to match them.
    const auto size = static_cast<std::int64_t>(elementSize(source.dataType()));
    const auto* from = static_cast<const std::byte*>(source.dataPointer());
    auto* to = static_cast<std::byte*>(destination.dataPointer());
    // Equal shapes that are both packed have identical strides, so one block covers everything.
    if (source.isContiguous() && destination.isContiguous()) {
        std::memmove(to, from, static_cast<std::size_t>(source.count() * size));
        return;
    }
    const auto rowLength = source.shape().back();
    const auto sourceStep = source.strides().back() * size;
    const auto destinationStep = destination.strides().back() * size;
    forEachRow(source.shape(), source.strides(), destination.strides(),
               [&](std::int64_t sourceRow, std::int64_t destinationRow) {
                   const auto* read = from + sourceRow * size;
                   auto* write = to + destinationRow * size;
                   // For float32 of shape [2, 3] with strides [4, 1] copied into a packed array,
                   // rows are read at bytes 0 and 16 and written at bytes 0 and 12, 12 bytes each.
                   if (sourceStep == size && destinationStep == size) {
                       std::memmove(write, read, static_cast<std::size_t>(rowLength * size));
                       return;
                   }
                   for (std::int64_t i = 0; i < rowLength; ++i) {
                       std::memmove(write + i * destinationStep, read + i * sourceStep,
                                    static_cast<std::size_t>(size));
                   }
               });
}

bool sharesStorage(const MLMultiArray& first, const MLMultiArray& second) {
    // An empty range lying inside the other array would pass the comparison below, so it is ruled
    // out first.
    if (first.storageByteCount() == 0 || second.storageByteCount() == 0) {
        return false;
    }
    // Addresses of unrelated allocations compare reliably only as integers.
    const auto firstStart = reinterpret_cast<std::uintptr_t>(first.dataPointer());
    const auto secondStart = reinterpret_cast<std::uintptr_t>(second.dataPointer());
    // The ranges are half-open, so arrays that merely touch do not overlap. Interleaved views do
    // count as overlapping, even if they have no element in common.
    return firstStart < secondStart + second.storageByteCount() &&
           secondStart < firstStart + first.storageByteCount();
}

std::shared_ptr<MLMultiArray> contiguousCopy(const MLMultiArray& source) {
    auto copy = MLMultiArray::make(source.shape(), source.dataType());
    copyMultiArrayElements(source, *copy);
    return copy;
}

}  // namespace platform::ml
