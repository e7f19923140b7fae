/*
 * Sets every element of a multi-array to one value, or copies elements from one array to another,
 * taking a bulk memory path when the layout allows it. Both functions use the same padding test to
 * choose between moving the whole buffer and going element by element through the accessors. The
 * slow paths depend only on logical indices, so they work for any strides and, in a copy, for
 * differing element types.
 */
#include "Sonavex/Shared/MLMultiArrayData.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/DSP/Float16.h"

namespace sonavex {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// Whether the storage holds exactly the elements, no padding, so whole-buffer moves are safe.
bool isUnpadded(const MLMultiArray& array) {
    return array.storageByteCount() ==
           static_cast<std::size_t>(array.count()) * platform::ml::elementSize(array.dataType());
}

// Copies the already converted first element over the rest, so Element must match the array's data
// type in size and form. The array must not be empty, since storage[0] is read and count() - 1 is
// the fill length: with 4 elements, 3 are written.
template <typename Element>
void fillFromFirst(const MLMultiArray& array) {
    Element* storage = array.data<Element>();
    std::fill_n(storage + 1, array.count() - 1, storage[0]);
}

}  // namespace

void resetData(MLMultiArray& array, double value) {
    if (array.count() == 0) {
        return;
    }
    if (!isUnpadded(array)) {
        for (std::int64_t index = 0; index < array.count(); ++index) {
            array.setValue(index, value);
        }
        return;
    }
    // Zero is all zero bytes in each of the five element types, so no conversion is needed. A
    // value of -0.0 also compares equal and is stored as plain zero.
    if (value == 0) {
        std::memset(array.dataPointer(), 0, array.storageByteCount());
        return;
    }
    // The accessor gives the stored form of the value; the rest of the storage copies it.
    array.setValueAtStorageOffset(0, value);
    switch (array.dataType()) {
        case MLMultiArrayDataType::float16:
            return fillFromFirst<platform::dsp::HalfBits>(array);
        case MLMultiArrayDataType::float32:
            return fillFromFirst<float>(array);
        case MLMultiArrayDataType::float64:
            return fillFromFirst<double>(array);
        case MLMultiArrayDataType::int32:
            return fillFromFirst<std::int32_t>(array);
        case MLMultiArrayDataType::int64:
            return fillFromFirst<std::int64_t>(array);
    }
}

void copyData(MLMultiArray& receiver, const MLMultiArray& source) {
    const bool sameLayout = receiver.dataType() == source.dataType() &&
                            receiver.shape() == source.shape() &&
                            receiver.strides() == source.strides();
    // Equal strides matter as well as equal shapes: the same bytes under other strides would land
    // at other logical positions. memmove rather than memcpy allows the two buffers to overlap.
    if (sameLayout && isUnpadded(receiver)) {
        std::memmove(receiver.dataPointer(), source.dataPointer(), receiver.storageByteCount());
        return;
    }
    // Read everything before writing anything, so arrays over shared storage copy correctly.
    const auto copied = std::min(receiver.count(), source.count());
    std::vector<double> values(static_cast<std::size_t>(copied));
    for (std::int64_t index = 0; index < copied; ++index) {
        values[static_cast<std::size_t>(index)] = source.value(index);
    }
    for (std::int64_t index = 0; index < copied; ++index) {
        receiver.setValue(index, values[static_cast<std::size_t>(index)]);
    }
}

}  // namespace sonavex
