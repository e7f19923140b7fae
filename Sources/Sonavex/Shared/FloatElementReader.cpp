/*
 * Picks the array's element type once, at construction, and keeps a typed pointer for it; a read
 * then tests which pointer is set. With neither set, the read goes through the array's own
 * accessor.
 */
#include "Sonavex/Shared/FloatElementReader.h"

namespace sonavex {

using platform::ml::MLMultiArrayDataType;

FloatElementReader::FloatElementReader(const platform::ml::MLMultiArray& array) : array_(array) {
    if (array.dataType() == MLMultiArrayDataType::float32) {
        floats_ = array.data<float>();
    } else if (array.dataType() == MLMultiArrayDataType::float16) {
        halves_ = array.data<platform::dsp::HalfBits>();
    }
}

// The offset is not checked against the array's size.
float FloatElementReader::operator()(std::int64_t storageOffset) const {
    if (floats_) {
        return floats_[storageOffset];
    }
    if (halves_) {
        return platform::dsp::halfToFloat(halves_[storageOffset]);
    }
    return static_cast<float>(array_.valueAtStorageOffset(storageOffset));
}

}  // namespace sonavex
