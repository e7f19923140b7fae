/*
 * Implements a typed, strided array over memory that it either allocates zeroed or is handed by
 * the caller. Shape and strides are checked before an array is built, so later access checks only
 * the index. A linear or per-axis index is first turned into an offset counted in elements, not
 * bytes, and the element there is then read or written according to the data type, with double as
 * the common value type.
 */
#include "Platform/ML/MLMultiArray.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "Platform/ML/CheckedLayoutArithmetic.h"
#include "Platform/ML/MLModelError.h"

namespace platform::ml {

namespace {

// A dimension of zero passes and gives an array without elements; only an empty shape or a
// negative dimension is refused.
void validateShape(const MLShape& shape) {
    if (shape.empty()) {
        throw MLModelError::invalidMultiArray("the shape needs at least one dimension");
    }
    if (std::ranges::any_of(shape, [](std::int64_t dimension) { return dimension < 0; })) {
        throw MLModelError::invalidMultiArray("negative dimension in shape " + formatShape(shape));
    }
}

// With no negative stride, no valid index can lead to an offset before the data pointer. Zero
// strides pass, and then several indices share one element.
void validateStrides(const MLShape& shape, const MLShape& strides) {
    if (strides.size() != shape.size()) {
        throw MLModelError::invalidMultiArray("strides " + formatShape(strides) +
                                              " do not match the rank of shape " +
                                              formatShape(shape));
    }
    if (std::ranges::any_of(strides, [](std::int64_t stride) { return stride < 0; })) {
        throw MLModelError::invalidMultiArray("negative stride in " + formatShape(strides));
    }
}

// Counts the elements an index can reach, whatever the strides: [2, 3, 4] gives 24, and a zero
// dimension gives 0.
std::int64_t elementCount(const MLShape& shape) {
    std::int64_t count = 1;
    for (const auto dimension : shape) {
        count = checkedMultiply(count, dimension);
    }
    return count;
}

// Integers take the truncated value, held inside their range, so that no conversion of an
// out-of-range double is undefined.
std::int32_t toInt32(double value) {
    // NaN has to be caught first: clamping would let it through, and converting it to an integer
    // is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Both int32 limits are exact as doubles, so a plain clamp is enough: 2.9 becomes 2, -2.9
    // becomes -2 and 3e9 becomes 2147483647.
    const double clamped = std::clamp(value, double{std::numeric_limits<std::int32_t>::min()},
                                      double{std::numeric_limits<std::int32_t>::max()});
    return static_cast<std::int32_t>(clamped);
}

// The largest int64 has no double; 2^63, the first double past it, bounds the range instead.
std::int64_t toInt64(double value) {
    constexpr double twoToThe63 = 9223372036854775808.0;
    if (std::isnan(value)) {
        return 0;
    }
    // The comparison includes 2^63 itself, which is already one more than an int64 can hold.
    if (value >= twoToThe63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -twoToThe63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

// Repeats none of the checks made by `make` and `wrapping`. The count is computed from `shape_`,
// as the parameter has been moved from by then, so `shape_` must stay declared before `count_` in
// the class.
MLMultiArray::MLMultiArray(ConstructionKey, void* data, MLShape shape, MLShape strides,
                           MLMultiArrayDataType dataType, std::int64_t storageElements,
                           ReleaseAction releaseAction)
    : data_(data),
      shape_(std::move(shape)),
      strides_(std::move(strides)),
      dataType_(dataType),
      count_(elementCount(shape_)),
      storageElements_(storageElements),
      releaseAction_(std::move(releaseAction)) {}

// Without a release action the memory is left alone and remains the business of whoever supplied
// it.
MLMultiArray::~MLMultiArray() {
    if (releaseAction_) {
        releaseAction_(data_);
    }
}

std::shared_ptr<MLMultiArray> MLMultiArray::make(MLShape shape, MLMultiArrayDataType dataType) {
    validateShape(shape);
    // Strides and element count are worked out before the shape is moved into the array below.
    auto strides = rowMajorStrides(shape);
    // The `ml::` prefix reaches the free function, which the member of the same name would
    // otherwise hide.
    const auto elements = ml::storageElementCount(shape, strides);
    // At least one element is requested, because calloc may return null for zero bytes and the
    // test below would take that for a failed allocation.
    const auto bytes = checkedMultiply(std::max<std::int64_t>(elements, 1),
                                       static_cast<std::int64_t>(elementSize(dataType)));
    void* data = std::calloc(static_cast<std::size_t>(bytes), 1);
    if (data == nullptr) {
        throw MLModelError::invalidMultiArray("cannot allocate " + std::to_string(bytes) +
                                              " bytes for shape " + formatShape(shape));
    }
    try {
        return std::make_shared<MLMultiArray>(ConstructionKey(), data, std::move(shape),
                                              std::move(strides), dataType, elements,
                                              [](void* storage) { std::free(storage); });
    } catch (...) {
        // If construction throws, no destructor runs to call the release action, so the buffer has
        // to be freed here.
        std::free(data);
        throw;
    }
}

// If this throws, the release action has not been called and the caller still has to dispose of
// the data.
std::shared_ptr<MLMultiArray> MLMultiArray::wrapping(void* data, MLShape shape,
                                                     MLMultiArrayDataType dataType, MLShape strides,
                                                     ReleaseAction releaseAction) {
    validateShape(shape);
    validateStrides(shape, strides);
    if (data == nullptr) {
        throw MLModelError::invalidMultiArray("the data pointer is null");
    }
    const auto elements = ml::storageElementCount(shape, strides);
    // The product is dropped; the call is there for its check, since `storageByteCount` later does
    // the same multiplication unchecked.
    checkedMultiply(elements, static_cast<std::int64_t>(elementSize(dataType)));
    return std::make_shared<MLMultiArray>(ConstructionKey(), data, std::move(shape),
                                          std::move(strides), dataType, elements,
                                          std::move(releaseAction));
}

// The view shares the source's memory, so writes through either show in both. Nothing here keeps
// the source alive; its storage must outlast the view.
std::shared_ptr<MLMultiArray> MLMultiArray::view(MLMultiArray& source, std::int64_t elementOffset,
                                                 MLShape shape, MLShape strides) {
    validateShape(shape);
    validateStrides(shape, strides);
    const auto needed = ml::storageElementCount(shape, strides);
    // The fit is measured against the source's storage, not its element count. When 7 elements are
    // needed from a storage of 12, offset 5 fits and offset 6 throws.
    if (elementOffset < 0 || checkedAdd(elementOffset, needed) > source.storageElementCount()) {
        throw MLModelError::invalidMultiArray(
            "a view of " + std::to_string(needed) + " elements at offset " +
            std::to_string(elementOffset) + " does not fit a storage of " +
            std::to_string(source.storageElementCount()) + " elements");
    }
    // The offset counts elements, so it is scaled to bytes by the source's element size; the view
    // therefore keeps the source's data type.
    auto* start = static_cast<std::byte*>(source.dataPointer()) +
                  elementOffset * static_cast<std::int64_t>(elementSize(source.dataType()));
    return wrapping(start, std::move(shape), source.dataType(), std::move(strides));
}

std::size_t MLMultiArray::storageByteCount() const {
    return static_cast<std::size_t>(storageElements_) * elementSize(dataType_);
}

bool MLMultiArray::isContiguous() const {
    // Compared stride by stride from the innermost axis, without building the row-major
    // strides: predictions ask this of every backed output, and must not allocate for it.
    std::int64_t expected = 1;
    // Shape [2, 3] needs strides [3, 1]. Axes of size 1 are compared too, so shape [1, 4] with
    // strides [8, 1] is not contiguous.
    for (std::size_t axis = shape_.size(); axis-- > 0;) {
        if (strides_[axis] != expected) {
            return false;
        }
        // A zero dimension counts as 1, so that the stride expected of the outer axes does not
        // collapse to 0.
        expected = checkedMultiply(expected, std::max<std::int64_t>(shape_[axis], 1));
    }
    return true;
}

std::int64_t MLMultiArray::storageOffset(std::int64_t linearIndex) const {
    // This also guards the divisions below: with a zero dimension the count is 0, so every index
    // is refused before a modulo by zero.
    if (linearIndex < 0 || linearIndex >= count_) {
        throw std::out_of_range("multi-array index " + std::to_string(linearIndex) +
                                " is outside " + std::to_string(count_) + " elements");
    }
    std::int64_t offset = 0;
    // Peels off the index of each axis, innermost first. With shape [2, 3] and strides [4, 1],
    // index 5 gives 2 * 1 for the last axis, then 1 * 4 for the first: offset 6.
    for (std::size_t axis = shape_.size(); axis-- > 0;) {
        offset += (linearIndex % shape_[axis]) * strides_[axis];
        linearIndex /= shape_[axis];
    }
    return offset;
}

// Each axis is checked by itself, since an index too large on one axis could still land on another
// element's offset.
std::int64_t MLMultiArray::storageOffset(const MLShape& indices) const {
    if (indices.size() != shape_.size()) {
        throw std::out_of_range("multi-index " + formatShape(indices) + " does not match shape " +
                                formatShape(shape_));
    }
    std::int64_t offset = 0;
    for (std::size_t axis = 0; axis < shape_.size(); ++axis) {
        if (indices[axis] < 0 || indices[axis] >= shape_[axis]) {
            throw std::out_of_range("multi-index " + formatShape(indices) + " is outside shape " +
                                    formatShape(shape_));
        }
        offset += indices[axis] * strides_[axis];
    }
    return offset;
}

double MLMultiArray::value(std::int64_t linearIndex) const {
    return valueAtStorageOffset(storageOffset(linearIndex));
}

double MLMultiArray::value(const MLShape& indices) const {
    return valueAtStorageOffset(storageOffset(indices));
}

void MLMultiArray::setValue(std::int64_t linearIndex, double value) {
    setValueAtStorageOffset(storageOffset(linearIndex), value);
}

void MLMultiArray::setValue(const MLShape& indices, double value) {
    setValueAtStorageOffset(storageOffset(indices), value);
}

double MLMultiArray::valueAtStorageOffset(std::int64_t offset) const {
    switch (dataType_) {
        case MLMultiArrayDataType::float16:
            return dsp::halfToFloat(static_cast<const dsp::HalfBits*>(data_)[offset]);
        case MLMultiArrayDataType::float32:
            return static_cast<const float*>(data_)[offset];
        case MLMultiArrayDataType::float64:
            return static_cast<const double*>(data_)[offset];
        case MLMultiArrayDataType::int32:
            return static_cast<const std::int32_t*>(data_)[offset];
        case MLMultiArrayDataType::int64:
            // A double holds integers exactly only up to 2^53, so larger int64 values may come
            // back rounded: 9007199254740993 reads as 9007199254740992.
            return static_cast<double>(static_cast<const std::int64_t*>(data_)[offset]);
    }
    return 0;
}

// Converts to the element type on the way in, so reading back may give another value: 2.9 stored
// in an int32 array reads as 2.
void MLMultiArray::setValueAtStorageOffset(std::int64_t offset, double value) {
    switch (dataType_) {
        case MLMultiArrayDataType::float16:
            static_cast<dsp::HalfBits*>(data_)[offset] =
                dsp::floatToHalf(static_cast<float>(value));
            return;
        case MLMultiArrayDataType::float32:
            static_cast<float*>(data_)[offset] = static_cast<float>(value);
            return;
        case MLMultiArrayDataType::float64:
            static_cast<double*>(data_)[offset] = value;
            return;
        case MLMultiArrayDataType::int32:
            static_cast<std::int32_t*>(data_)[offset] = toInt32(value);
            return;
        case MLMultiArrayDataType::int64:
            static_cast<std::int64_t*>(data_)[offset] = toInt64(value);
            return;
    }
}

// Demands the exact type and converts nothing: int32 elements requested as int64 throw.
void MLMultiArray::requireElementType(MLMultiArrayDataType requested) const {
    if (requested != dataType_) {
        throw MLModelError::invalidMultiArray("elements are " + std::string(toString(dataType_)) +
                                              ", not " + std::string(toString(requested)));
    }
}

}  // namespace platform::ml
