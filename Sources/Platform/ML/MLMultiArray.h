#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLMultiArrayDataType.h"
#include "Platform/ML/MLMultiArrayLayout.h"

namespace platform::ml {

// A multi-dimensional array of numbers over storage that may be padded: element
// (i0, ..., in) lives strides-weighted elements after the start. Arrays are reference
// objects shared through std::shared_ptr; whoever holds one may read and write its storage.
class MLMultiArray {
    // Lets the factories make arrays with std::make_shared (one allocation for the array and
    // its count) while nobody else can call the constructor.
    class ConstructionKey {
        explicit ConstructionKey() = default;
        friend class MLMultiArray;
    };

  public:
    // Called once with the data pointer when an array over external storage goes away.
    using ReleaseAction = std::function<void(void* data)>;

    // Owning, zero-filled, densely packed row-major storage.
    static std::shared_ptr<MLMultiArray> make(MLShape shape, MLMultiArrayDataType dataType);
    // Over storage the caller provides, which must span storageElementCount(shape, strides)
    // elements. The release action runs when the array goes away; when creation is refused,
    // the storage stays the caller's and the action never runs.
    static std::shared_ptr<MLMultiArray> wrapping(void* data, MLShape shape,
                                                  MLMultiArrayDataType dataType, MLShape strides,
                                                  ReleaseAction releaseAction = {});
    // A view into the storage of `source`, starting `elementOffset` elements in, with the
    // source's data type. It must fit inside the source's storage; the caller keeps the
    // source alive for as long as the view is used.
    static std::shared_ptr<MLMultiArray> view(MLMultiArray& source, std::int64_t elementOffset,
                                              MLShape shape, MLShape strides);

    ~MLMultiArray();
    MLMultiArray(const MLMultiArray&) = delete;
    MLMultiArray& operator=(const MLMultiArray&) = delete;

    MLMultiArrayDataType dataType() const { return dataType_; }
    const MLShape& shape() const { return shape_; }
    const MLShape& strides() const { return strides_; }
    std::int64_t count() const { return count_; }
    // The first element's storage. The storage is shared: constness of the handle does not
    // extend to it, as with every holder of a reference object.
    void* dataPointer() const { return data_; }
    std::int64_t storageElementCount() const { return storageElements_; }
    std::size_t storageByteCount() const;
    // Whether the strides are exactly the row-major strides of the shape (no padding).
    bool isContiguous() const;

    // Storage offset, in elements, of the element at a row-major logical index or at a
    // multi-index. Throws std::out_of_range outside the array.
    std::int64_t storageOffset(std::int64_t linearIndex) const;
    std::int64_t storageOffset(const MLShape& indices) const;

    // Element access through the strides, converting from and to double. Integers take the
    // value truncated towards zero and clamped to their range; NaN becomes 0.
    double value(std::int64_t linearIndex) const;
    double value(const MLShape& indices) const;
    void setValue(std::int64_t linearIndex, double value);
    void setValue(const MLShape& indices, double value);
    double valueAtStorageOffset(std::int64_t storageOffset) const;
    void setValueAtStorageOffset(std::int64_t storageOffset, double value);

    // Typed storage for the fast paths: float for float32, double for float64, std::int32_t
    // for int32, std::int64_t for int64 and dsp::HalfBits for float16. Throws MLModelError on
    // any other pairing.
    template <typename Element>
    Element* data() const;

    MLMultiArray(ConstructionKey, void* data, MLShape shape, MLShape strides,
                 MLMultiArrayDataType dataType, std::int64_t storageElements,
                 ReleaseAction releaseAction);

  private:
    void requireElementType(MLMultiArrayDataType requested) const;

    void* data_;
    MLShape shape_;
    MLShape strides_;
    MLMultiArrayDataType dataType_;
    std::int64_t count_;
    std::int64_t storageElements_;
    ReleaseAction releaseAction_;
};

template <typename Element>
Element* MLMultiArray::data() const {
    if constexpr (std::is_same_v<Element, float>) {
        requireElementType(MLMultiArrayDataType::float32);
    } else if constexpr (std::is_same_v<Element, double>) {
        requireElementType(MLMultiArrayDataType::float64);
    } else if constexpr (std::is_same_v<Element, std::int32_t>) {
        requireElementType(MLMultiArrayDataType::int32);
    } else if constexpr (std::is_same_v<Element, std::int64_t>) {
        requireElementType(MLMultiArrayDataType::int64);
    } else {
        static_assert(std::is_same_v<Element, dsp::HalfBits>, "no multi-array holds this type");
        requireElementType(MLMultiArrayDataType::float16);
    }
    return static_cast<Element*>(data_);
}

}  // namespace platform::ml
