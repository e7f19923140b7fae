/*
 * Moves half-precision values between dense lists and float16 tensors whose storage may be padded.
 * Writing and reading share one path: check the tensor, then either copy the storage as one block
 * or walk it row by row through its strides. The list side is dense and row-major in both
 * directions, so values read from one tensor fit another of the same shape even when its padding
 * differs. A failed check throws a StateError before the first value is copied.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStateBuffers.h"

#include <algorithm>
#include <utility>

#include "Platform/ML/MLMultiArrayLayout.h"

namespace sonavex::PocketTtsStateBuffers {

namespace {

namespace ml = platform::ml;
using platform::dsp::HalfBits;

// The one padded layout the copies walk: the caches' [1, 512, heads, head size].
constexpr std::size_t stateBufferStridedRank = 4;

// Checks the tensor and its layout; true when it is densely packed row-major storage.
bool isPackedStateBuffer(const ml::MLMultiArray& tensor, const std::string& name,
                         std::int64_t expectedCount) {
    // This comes before the layout test, so a tensor of another element type is refused before the
    // callers view its storage as HalfBits.
    validateBuffer(tensor, name, expectedCount);
    if (tensor.isContiguous()) {
        return true;
    }
    // Rank matters only for padded storage: a packed rank-3 tensor has already returned true, a
    // padded one ends here.
    if (tensor.shape().size() != stateBufferStridedRank) {
        throw StateError::unsupportedStateLayout(name);
    }
    return false;
}

// Visits every row along the last axis: its storage offset, its first logical index, its length
// and the storage distance between its elements.
template <typename VisitRow>
void forEachStateBufferRow(const ml::MLMultiArray& tensor, VisitRow visitRow) {
    const ml::MLShape& shape = tensor.shape();
    const std::int64_t rowLength = shape.back();
    const std::int64_t elementStride = tensor.strides().back();
    // Two sets of strides advance together: the tensor's own give the place in storage, the
    // row-major ones of the same shape give the index in the list. In shape [1, 512, 16, 64] the
    // row of position 1, head 2 starts at list index 1 × 1,024 + 2 × 64 = 1,152, wherever padding
    // puts it in storage.
    ml::forEachRow(shape, tensor.strides(), ml::rowMajorStrides(shape),
                   [&](std::int64_t storageOffset, std::int64_t logicalOffset) {
                       visitRow(storageOffset, logicalOffset, rowLength, elementStride);
                   });
}

}  // namespace

StateError::StateError(Case errorCase, const std::string& description, std::string name,
                       std::int64_t supplied, std::int64_t held)
    : std::runtime_error(description),
      case_(errorCase),
      name_(std::move(name)),
      supplied_(supplied),
      held_(held) {}

StateError StateError::stateBufferMismatch(const std::string& name, std::int64_t supplied,
                                           std::int64_t held) {
    return {Case::stateBufferMismatch,
            "state " + name + " holds " + std::to_string(held) + " values, " +
                std::to_string(supplied) + " supplied",
            name, supplied, held};
}

StateError StateError::unsupportedStateLayout(const std::string& name) {
    return {Case::unsupportedStateLayout, "state " + name + " is not a float16 cache", name, 0, 0};
}

StateError StateError::missingOutput(const std::string& name) {
    return {Case::missingOutput, "the stateful model gave no " + name + " output", name, 0, 0};
}

void validateBuffer(const ml::MLMultiArray& tensor, const std::string& name,
                    std::int64_t expectedCount) {
    if (tensor.dataType() != ml::MLMultiArrayDataType::float16) {
        throw StateError::unsupportedStateLayout(name);
    }
    // For a write the expected count is the list's length, which keeps both copy paths inside the
    // list and the tensor.
    if (tensor.count() != expectedCount) {
        throw StateError::stateBufferMismatch(name, expectedCount, tensor.count());
    }
}

void writeStateBuffer(std::span<const HalfBits> values, ml::MLMultiArray& tensor,
                      const std::string& name) {
    const bool packed = isPackedStateBuffer(tensor, name, static_cast<std::int64_t>(values.size()));
    HalfBits* storage = tensor.data<HalfBits>();
    if (packed) {
        std::copy(values.begin(), values.end(), storage);
        return;
    }
    forEachStateBufferRow(
        tensor, [&](std::int64_t at, std::int64_t from, std::int64_t length, std::int64_t stride) {
            // Elements along the last axis may be apart in storage as well: with a stride of 2,
            // element 3 of a row lies 6 places after its start.
            for (std::int64_t i = 0; i < length; ++i) {
                storage[at + i * stride] = values[from + i];
            }
        });
}

std::vector<HalfBits> readStateBuffer(const ml::MLMultiArray& tensor, const std::string& name) {
    // Passing the tensor's own count makes the count check pass, leaving type and layout as what
    // can fail here.
    const bool packed = isPackedStateBuffer(tensor, name, tensor.count());
    const HalfBits* storage = tensor.data<HalfBits>();
    if (packed) {
        return {storage, storage + tensor.count()};
    }
    std::vector<HalfBits> values(static_cast<std::size_t>(tensor.count()));
    forEachStateBufferRow(
        tensor, [&](std::int64_t at, std::int64_t to, std::int64_t length, std::int64_t stride) {
            for (std::int64_t i = 0; i < length; ++i) {
                values[to + i] = storage[at + i * stride];
            }
        });
    return values;
}

}  // namespace sonavex::PocketTtsStateBuffers
