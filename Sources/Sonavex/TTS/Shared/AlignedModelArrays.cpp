/*
 * Typed builders check the element count, obtain zeroed storage from makeArray and fill it, and
 * the returned array owns that storage through its deleter. Copies from another array test the
 * layout first: byte copies and vector conversions read the source as one dense run from its data
 * pointer, so a strided source has to go element by element. readFloats makes the same choice with
 * a plain vector as its destination.
 */
#include "Sonavex/TTS/Shared/AlignedModelArrays.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Platform/System/PageMemory.h"

namespace sonavex::AlignedModelArrays {
namespace {

using platform::dsp::HalfBits;

// In bytes, and a power of two as std::aligned_alloc requires.
constexpr std::size_t alignment = 64;
constexpr std::size_t spareBytes = 16384;
// From this size on an array's storage is whole pages of its own (platform PageMemory), zero
// already and given back to the system as the array goes: the arrays of megabytes that a model
// run makes and drops chunk after chunk then never scatter over a heap that freed arrays and
// the small allocations between them have split up, which would leave a long request's memory
// to chance.
constexpr std::size_t pageBackedBytes = std::size_t{1} << 20;

// The product starts at a 64-bit 1, so an empty shape counts one element and a dimension of 0
// makes the count 0.
std::int64_t elementCount(const MLShape& shape) {
    return std::accumulate(shape.begin(), shape.end(), std::int64_t{1}, std::multiplies<>());
}

// The builders call this before allocating, so a mismatch costs no storage and the copies that
// follow cannot run past either side.
void requireCount(const MLShape& shape, std::int64_t count) {
    if (elementCount(shape) != count) {
        throw std::invalid_argument("shape " + platform::ml::formatShape(shape) + " holds " +
                                    std::to_string(elementCount(shape)) + " elements, not " +
                                    std::to_string(count));
    }
}

// Element must be as wide as an element of dataType, since the bytes are copied without
// conversion; the callers pair int32 with std::int32_t and float32 with float.
template <typename Element>
std::shared_ptr<MLMultiArray> copyOf(const MLShape& shape, MLMultiArrayDataType dataType,
                                     std::span<const Element> values) {
    requireCount(shape, static_cast<std::int64_t>(values.size()));
    auto array = makeArray(shape, dataType);
    std::memcpy(array->dataPointer(), values.data(), values.size_bytes());
    return array;
}

// Element by element through the runtime's conversions, for layouts and types without a
// vector path.
void genericCopy(const MLMultiArray& source, MLMultiArray& destination, std::int64_t count) {
    // Values pass through a 32-bit float whatever the types, so large integers round: 16777217
    // arrives as 16777216.
    for (std::int64_t index = 0; index < count; ++index) {
        destination.setValue(index, static_cast<float>(source.value(index)));
    }
}

}  // namespace

std::shared_ptr<MLMultiArray> makeArray(const MLShape& shape, MLMultiArrayDataType dataType) {
    if (dataType == MLMultiArrayDataType::int64) {
        return MLMultiArray::make(shape, dataType);
    }
    const auto count = static_cast<std::size_t>(elementCount(shape));
    // The spare bytes count towards the page threshold: a float32 array becomes page-backed from
    // 258048 elements on, as 258048 * 4 + 16384 = 1048576.
    const std::size_t bytes = count * platform::ml::elementSize(dataType) + spareBytes;
    if (bytes >= pageBackedBytes) {
        void* pages = platform::system::allocatePages(bytes);
        try {
            // The deleter captures the byte count because releasing pages needs the size they were
            // allocated with.
            return MLMultiArray::wrapping(
                pages, shape, dataType, platform::ml::rowMajorStrides(shape),
                [bytes](void* data) { platform::system::releasePages(data, bytes); });
        } catch (...) {
            // No array owns the pages when wrapping throws, so they are released here before the
            // exception goes on.
            platform::system::releasePages(pages, bytes);
            throw;
        }
    }
    // std::aligned_alloc wants a size that is a multiple of the alignment. 1000 float32 elements
    // need 4000 + 16384 = 20384 bytes, rounded up to 20416.
    void* storage = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    if (storage == nullptr) {
        throw std::bad_alloc();
    }
    // Heap storage arrives with undefined contents, unlike the pages above, so elements and spare
    // bytes are cleared here; the rounding remainder is not.
    std::memset(storage, 0, bytes);
    try {
        return MLMultiArray::wrapping(storage, shape, dataType,
                                      platform::ml::rowMajorStrides(shape),
                                      [](void* data) { std::free(data); });
    } catch (...) {
        std::free(storage);
        throw;
    }
}

std::shared_ptr<MLMultiArray> int32Array(const MLShape& shape,
                                         std::span<const std::int32_t> values) {
    return copyOf(shape, MLMultiArrayDataType::int32, values);
}

std::shared_ptr<MLMultiArray> float32Array(const MLShape& shape, std::span<const float> values) {
    return copyOf(shape, MLMultiArrayDataType::float32, values);
}

std::shared_ptr<MLMultiArray> float16Array(const MLShape& shape, std::span<const float> values) {
    requireCount(shape, static_cast<std::int64_t>(values.size()));
    auto array = makeArray(shape, MLMultiArrayDataType::float16);
    // The destination span ends with the values, so the spare bytes behind them stay zero.
    platform::dsp::convertFloatToHalf(values, {array->data<HalfBits>(), values.size()});
    return array;
}

std::shared_ptr<MLMultiArray> float16Array(const MLShape& shape, const MLMultiArray& source) {
    requireCount(shape, source.count());
    auto array = makeArray(shape, MLMultiArrayDataType::float16);
    const auto count = static_cast<std::size_t>(source.count());
    // The layout decides before the type: even a float16 source is copied element by element when
    // its strides leave gaps or reorder it.
    if (!isContiguous(source)) {
        genericCopy(source, *array, source.count());
    } else if (source.dataType() == MLMultiArrayDataType::float16) {
        std::memcpy(array->dataPointer(), source.dataPointer(), count * sizeof(HalfBits));
    } else if (source.dataType() == MLMultiArrayDataType::float32) {
        platform::dsp::convertFloatToHalf({source.data<float>(), count},
                                          {array->data<HalfBits>(), count});
    } else {
        genericCopy(source, *array, source.count());
    }
    return array;
}

std::shared_ptr<MLMultiArray> float32Array(const MLShape& shape, const MLMultiArray& source) {
    requireCount(shape, source.count());
    auto array = makeArray(shape, MLMultiArrayDataType::float32);
    const auto count = static_cast<std::size_t>(source.count());
    // Same order of tests as the float16 copy, with the roles swapped: float32 is the byte copy
    // and float16 the conversion.
    if (!isContiguous(source)) {
        genericCopy(source, *array, source.count());
    } else if (source.dataType() == MLMultiArrayDataType::float32) {
        std::memcpy(array->dataPointer(), source.dataPointer(), count * sizeof(float));
    } else if (source.dataType() == MLMultiArrayDataType::float16) {
        platform::dsp::convertHalfToFloat({source.data<HalfBits>(), count},
                                          {array->data<float>(), count});
    } else {
        genericCopy(source, *array, source.count());
    }
    return array;
}

std::vector<float> readFloats(const MLMultiArray& array) {
    const auto count = static_cast<std::size_t>(array.count());
    std::vector<float> values(count);
    if (isContiguous(array) && array.dataType() == MLMultiArrayDataType::float32) {
        std::memcpy(values.data(), array.dataPointer(), count * sizeof(float));
    } else if (isContiguous(array) && array.dataType() == MLMultiArrayDataType::float16) {
        platform::dsp::convertHalfToFloat({array.data<HalfBits>(), count}, values);
    } else {
        // Strided arrays and the remaining types are read by linear index, which leaves the
        // strides to the runtime.
        for (std::size_t index = 0; index < count; ++index) {
            values[index] = static_cast<float>(array.value(static_cast<std::int64_t>(index)));
        }
    }
    return values;
}

bool isContiguous(const MLMultiArray& array) {
    const MLShape& shape = array.shape();
    const MLShape& strides = array.strides();
    // The loop below indexes both lists with one counter, so their lengths must agree first.
    if (shape.size() != strides.size()) {
        return false;
    }
    // The stride a dense layout needs, built from the last dimension outwards: shape {2, 3, 4}
    // expects 1, then 4, then 12.
    std::int64_t expected = 1;
    for (std::size_t dimension = shape.size(); dimension-- > 0;) {
        // A shape of {1, 80} with strides {512, 1} therefore still counts as dense.
        if (shape[dimension] > 1 && strides[dimension] != expected) {
            return false;
        }
        // A size of 0 counts as 1 here, otherwise the expected stride of each dimension further
        // out would collapse to 0.
        expected *= std::max<std::int64_t>(shape[dimension], 1);
    }
    return true;
}

}  // namespace sonavex::AlignedModelArrays
