/*
 * Computes padded strides, allocates aligned storage for them, and copies, converts or views
 * arrays across differing layouts. calculateOptimalStrides is the centre: allocation and
 * conversion use its result, and views use it unless the caller passes strides. Strides and
 * offsets are counted in elements and become bytes only through getElementSize, just before memory
 * is allocated or moved. Sizes are multiplied with overflow checks, so an enormous shape ends in
 * an error rather than a small allocation. Owned storage comes from aligned_alloc and is released
 * with free.
 */
#include "Sonavex/Shared/ANEMemoryUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "Platform/DSP/Float16.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using Error = ANEMemoryUtils::ANEMemoryError;

// Turns an overflowing product into invalidShape; the stride and size calculations below rely on
// this instead of checking for themselves.
std::int64_t multiplyOrFail(std::int64_t lhs, std::int64_t rhs) {
    const auto product = ConfigChecks::checkedProduct({lhs, rhs});
    ConfigChecks::require(product.has_value(),
                          [] { return Error::invalidShape("the shape is too large to address"); });
    return *product;
}

// Integer division drops the remainder after the value is pushed up by multiple - 1. For 100 and
// 16, 115 / 16 is 7 and the result is 112; an exact multiple such as 112 stays as it is. Expects a
// value that is not negative.
std::int64_t roundUpToMultiple(std::int64_t value, std::int64_t multiple) {
    return multiplyOrFail((value + multiple - 1) / multiple, multiple);
}

std::string describeLayout(const MLMultiArray& array) {
    return std::string(platform::ml::toString(array.dataType())) + " " +
           platform::ml::formatShape(array.shape()) + " with strides " +
           platform::ml::formatShape(array.strides());
}

}  // namespace

// The constructor is private, so new errors are made by the three factories below, which keep the
// case and the message prefix in step.
ANEMemoryUtils::ANEMemoryError::ANEMemoryError(Case errorCase, const std::string& message)
    : std::runtime_error(message), case_(errorCase) {}

ANEMemoryUtils::ANEMemoryError ANEMemoryUtils::ANEMemoryError::allocationFailed(
    const std::string& detail) {
    return {Case::allocationFailed, "ANE-aligned allocation failed: " + detail};
}

ANEMemoryUtils::ANEMemoryError ANEMemoryUtils::ANEMemoryError::invalidShape(
    const std::string& detail) {
    return {Case::invalidShape, "Invalid shape for ANE memory: " + detail};
}

ANEMemoryUtils::ANEMemoryError ANEMemoryUtils::ANEMemoryError::unsupportedDataType(
    const std::string& detail) {
    return {Case::unsupportedDataType, "Unsupported data type for ANE memory: " + detail};
}

MLShape ANEMemoryUtils::calculateOptimalStrides(const MLShape& shape) {
    if (shape.empty()) {
        return {};
    }
    // Starting from 1 already settles the innermost stride, and the whole result for a single
    // dimension, whose row is not padded to a tile.
    MLShape strides(shape.size(), 1);
    if (shape.size() >= 2) {
        const auto last = shape.size() - 1;
        // Only the row length is rounded to a tile; the outer strides inherit the padding by
        // multiplication.
        strides[last - 1] = roundUpToMultiple(shape[last], aneTileSize);
        // The test runs before the decrement, so the unsigned index stops at 0. For [1, 80, 100],
        // axis starts at 1, the body runs once with axis 0, and strides[0] becomes 112 * 80 =
        // 8960. With two dimensions the body does not run.
        for (std::size_t axis = last - 1; axis-- > 0;) {
            strides[axis] = multiplyOrFail(strides[axis + 1], shape[axis + 1]);
        }
    }
    return strides;
}

std::size_t ANEMemoryUtils::getElementSize(MLMultiArrayDataType dataType) {
    // int64 shares the 8-byte case with float64, and types not listed count as 4 bytes. A type of
    // another width needs its own case, because allocation and copying size memory by this figure.
    switch (dataType) {
        case MLMultiArrayDataType::float16:
            return 2;
        case MLMultiArrayDataType::float64:
        case MLMultiArrayDataType::int64:
            return 8;
        default:
            return 4;
    }
}

std::shared_ptr<MLMultiArray> ANEMemoryUtils::createAlignedArray(const MLShape& shape,
                                                                 MLMultiArrayDataType dataType,
                                                                 bool zeroClear) {
    // Checked before the strides are computed, since the rounding and the size arithmetic assume
    // dimensions of zero or more.
    if (std::ranges::any_of(shape, [](std::int64_t dimension) { return dimension < 0; })) {
        throw Error::invalidShape("negative dimension in " + platform::ml::formatShape(shape));
    }
    auto strides = calculateOptimalStrides(shape);
    // The outermost stride times its dimension covers every element, padding included. An empty
    // shape has no strides[0] to read, so it counts as 0.
    const std::int64_t span = shape.empty() ? 0 : multiplyOrFail(strides[0], shape[0]);
    const std::int64_t bytes =
        multiplyOrFail(span, static_cast<std::int64_t>(getElementSize(dataType)));
    // A shape without elements still gets one 64-byte block, so the array has real storage behind
    // it. Otherwise the size is rounded up, because aligned_alloc expects a multiple of the
    // alignment: 100 float16 elements in one dimension take 200 bytes and get 256.
    const std::int64_t allocationSize =
        bytes == 0 ? aneAlignment : roundUpToMultiple(bytes, aneAlignment);

    void* storage = std::aligned_alloc(static_cast<std::size_t>(aneAlignment),
                                       static_cast<std::size_t>(allocationSize));
    if (storage == nullptr) {
        throw Error::allocationFailed(std::to_string(allocationSize) + " bytes");
    }
    if (zeroClear) {
        // Clears the whole allocation, row padding and tail included, not just the logical
        // elements.
        std::memset(storage, 0, static_cast<std::size_t>(allocationSize));
    }
    // Until wrapping returns, this function is responsible for the storage; afterwards the deleter
    // passed here frees it.
    try {
        return MLMultiArray::wrapping(storage, shape, dataType, std::move(strides),
                                      [](void* data) { std::free(data); });
    } catch (...) {
        std::free(storage);  // a refused array never took the storage over
        throw;
    }
}

void ANEMemoryUtils::strideAwareCopy(const MLMultiArray& source, MLMultiArray& destination) {
    // The checks run from shape to type to strides, and all come before any write, so a refused
    // copy leaves the destination as it was.
    if (source.shape() != destination.shape()) {
        throw Error::invalidShape("cannot copy " + describeLayout(source) + " into " +
                                  describeLayout(destination));
    }
    if (source.dataType() != destination.dataType()) {
        throw Error::unsupportedDataType("cannot copy " + describeLayout(source) + " into " +
                                         describeLayout(destination));
    }
    if (source.strides().back() != 1 || destination.strides().back() != 1) {
        throw Error::invalidShape("rows must be contiguous to copy " + describeLayout(source) +
                                  " into " + describeLayout(destination));
    }
    const auto size = static_cast<std::int64_t>(getElementSize(source.dataType()));
    const auto* from = static_cast<const std::byte*>(source.dataPointer());
    auto* to = static_cast<std::byte*>(destination.dataPointer());
    if (source.strides() == destination.strides()) {
        // Same layout: one block, padding included.
        std::memmove(to, from, source.storageByteCount());
        return;
    }
    // Covers only the logical elements of a row, so the destination's padding is left alone. A row
    // of 100 float32 values moves 400 bytes even where the stride spans 112 elements.
    const auto rowBytes = static_cast<std::size_t>(source.shape().back() * size);
    platform::ml::forEachRow(source.shape(), source.strides(), destination.strides(),
                             [&](std::int64_t sourceRow, std::int64_t destinationRow) {
                                 // Row positions arrive in elements and are scaled to bytes here.
                                 // memmove also permits a row to overlap its destination, which
                                 // memcpy does not.
                                 std::memmove(to + destinationRow * size, from + sourceRow * size,
                                              rowBytes);
                             });
}

std::shared_ptr<MLMultiArray> ANEMemoryUtils::convertToFloat16(const MLMultiArray& source) {
    if (source.dataType() != MLMultiArrayDataType::float32) {
        throw Error::unsupportedDataType("only float32 converts to float16, not " +
                                         std::string(platform::ml::toString(source.dataType())));
    }
    // Zero-filling is skipped because every logical element is written below; the row padding of
    // the result stays undefined.
    auto result = createAlignedArray(source.shape(), MLMultiArrayDataType::float16, false);
    const float* from = source.data<float>();
    auto* to = result->data<platform::dsp::HalfBits>();
    const auto rowLength = source.shape().back();
    const auto sourceStep = source.strides().back();
    // Row by row through both layouts: the result's rows are tile-padded, the source's may
    // be packed or padded differently.
    platform::ml::forEachRow(
        source.shape(), source.strides(), result->strides(),
        [&](std::int64_t sourceRow, std::int64_t resultRow) {
            const auto length = static_cast<std::size_t>(rowLength);
            // Contiguous source rows are converted in one call. Otherwise elements are gathered
            // one at a time: with a step of 2, result elements 0, 1 and 2 come from source
            // positions 0, 2 and 4 of the row. The result always has an innermost stride of 1, so
            // its side needs no step.
            if (sourceStep == 1) {
                platform::dsp::convertFloatToHalf(std::span(from + sourceRow, length),
                                                  std::span(to + resultRow, length));
                return;
            }
            for (std::int64_t i = 0; i < rowLength; ++i) {
                to[resultRow + i] = platform::dsp::floatToHalf(from[sourceRow + i * sourceStep]);
            }
        });
    return result;
}

std::shared_ptr<MLMultiArray> ANEMemoryUtils::createZeroCopyView(
    MLMultiArray& source, std::int64_t offset, const MLShape& shape,
    const std::optional<MLShape>& strides) {
    auto viewStrides = strides ? *strides : calculateOptimalStrides(shape);
    // The layout is validated before it is used to measure storage. Negative strides are refused
    // because they would reach back before the offset.
    const bool validLayout =
        viewStrides.size() == shape.size() &&
        std::ranges::none_of(shape, [](std::int64_t dimension) { return dimension < 0; }) &&
        std::ranges::none_of(viewStrides, [](std::int64_t stride) { return stride < 0; });
    if (!validLayout) {
        throw Error::invalidShape("shape " + platform::ml::formatShape(shape) + " with strides " +
                                  platform::ml::formatShape(viewStrides));
    }
    const std::int64_t needed =
        shape.empty() ? 0 : platform::ml::storageElementCount(shape, viewStrides);
    const auto end = ConfigChecks::checkedSum({offset, needed});
    // The order matters: !end catches an overflowing sum before *end is read. A view may end
    // exactly at the end of the storage.
    if (offset < 0 || !end || *end > source.storageElementCount()) {
        throw Error::invalidShape("a view of " + std::to_string(needed) + " elements at offset " +
                                  std::to_string(offset) + " exceeds a storage of " +
                                  std::to_string(source.storageElementCount()) + " elements");
    }
    return MLMultiArray::view(source, offset, shape, std::move(viewStrides));
}

}  // namespace sonavex
