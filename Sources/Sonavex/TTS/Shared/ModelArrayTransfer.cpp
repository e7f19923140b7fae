/*
 * Moves tensor values out of storage that may be padded or half precision, into float vectors or
 * into the float16 state tensors of a decoder. Both directions check the source first and then
 * walk it as runs of consecutive storage elements, so the copying code relies on those checks for
 * stride and type. One helper turns a row-major range into storage offsets, and the callback it is
 * given either widens the run or copies its raw halves. Seeding resolves every state tensor before
 * its first write, so a Fault from any check leaves the state as it was.
 */
#include "Sonavex/TTS/Shared/ModelArrayTransfer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLMultiArrayLayout.h"

namespace sonavex::ModelArrayTransfer {

namespace {

using platform::dsp::HalfBits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Refuses arrays whose rows are not runs of consecutive elements and types other than the
// two float widths, in that order.
void requireReadable(const MLMultiArray& array, std::string_view name) {
    const auto& strides = array.strides();
    // An array without dimensions is refused here too, so the later use of the innermost dimension
    // has one to read.
    if (strides.empty() || strides.back() != 1) {
        throw Fault(Fault::Kind::stridedRows, std::string(name),
                    "innermost stride " + platform::ml::formatShape(strides) + " unsupported");
    }
    const auto type = array.dataType();
    // copyElements and writeLayer test for one width and take the other for granted, which holds
    // only for arrays that passed this check.
    if (type != MLMultiArrayDataType::float16 && type != MLMultiArrayDataType::float32) {
        const auto raw = platform::ml::rawValue(type);
        throw Fault(Fault::Kind::unexpectedDataType, std::string(name),
                    "unexpected MLMultiArray dataType " + std::to_string(raw), raw);
    }
}

// Storage offset of the first element of row-major row `row`: the row decomposed over the
// outer dimensions, innermost first.
std::int64_t rowOffset(const MLMultiArray& array, std::int64_t row) {
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    std::int64_t offset = 0;
    // Starts at the second-innermost dimension, since the caller adds the column itself. With
    // shape [2, 3, 4] and strides [32, 8, 1], row 4 gives 4 % 3 = 1 times 8, then row 1 times 32,
    // so 40. The index is signed so that a one-dimensional array starts at -1 and yields offset 0.
    for (auto dimension = static_cast<std::ptrdiff_t>(shape.size()) - 2; dimension >= 0;
         --dimension) {
        offset += (row % shape[dimension]) * strides[dimension];
        row /= shape[dimension];
    }
    return offset;
}

// Copies out.size() elements that lie side by side in storage; the offset counts elements, not
// bytes. The caller must keep the range within one run, or padding would be read as values.
void copyElements(const MLMultiArray& array, std::int64_t storageOffset, std::span<float> out) {
    if (array.dataType() == MLMultiArrayDataType::float32) {
        std::memcpy(out.data(), array.data<float>() + storageOffset, out.size_bytes());
    } else {
        platform::dsp::convertHalfToFloat(
            std::span<const HalfBits>(array.data<HalfBits>() + storageOffset, out.size()), out);
    }
}

// Calls copyRun(storageOffset, written, run) for the runs of consecutive storage that hold the
// row-major elements start ..< start + count of a readable array: one run when the storage is
// dense, a run per row (or part of one) otherwise.
template <typename CopyRun>
void forEachStorageRun(const MLMultiArray& array, std::int64_t start, std::size_t count,
                       CopyRun&& copyRun) {
    if (count == 0)
        return;
    // In dense storage the row-major index is itself the storage offset, so the whole range goes
    // out in one call.
    if (array.isContiguous()) {
        copyRun(start, std::size_t{0}, count);
        return;
    }
    // At least 1, so that the division and remainder below stay defined for an inner dimension of
    // 0.
    const auto inner = std::max<std::int64_t>(array.shape().back(), 1);
    std::size_t written = 0;
    for (std::int64_t index = start; written < count;) {
        const auto row = index / inner;
        const auto column = index % inner;
        // A run ends at the row's end or at the end of the range, whichever comes first. With rows
        // of 4, start 6 and count 7, the runs are 2 elements from row 1, 4 from row 2 and 1 from
        // row 3.
        const auto run =
            std::min<std::size_t>(static_cast<std::size_t>(inner - column), count - written);
        copyRun(rowOffset(array, row) + column, written, run);
        written += run;
        index += static_cast<std::int64_t>(run);
    }
}

// Row-major elements start ..< start + out.size() of a readable array, widened.
void readElements(const MLMultiArray& array, std::int64_t start, std::span<float> out) {
    forEachStorageRun(array, start, out.size(),
                      [&](std::int64_t storageOffset, std::size_t written, std::size_t run) {
                          copyElements(array, storageOffset, out.subspan(written, run));
                      });
}

// Stride and type faults come before the size fault. A cache larger than needed passes, and its
// surplus values are not read.
void requireCache(const CacheSource& cache, std::int64_t needed) {
    requireReadable(cache.array, cache.name);
    if (cache.array.count() < needed) {
        throw Fault(Fault::Kind::shortCache, std::string(cache.name),
                    std::string(cache.name) + " holds " + std::to_string(cache.array.count()) +
                        " values, " + std::to_string(needed) + " needed");
    }
}

// Looks a state tensor up and checks it for writeLayer, which fills it through one flat span: a
// padded tensor would get values in its gaps, and one of another size would shift where the layer
// ends.
std::shared_ptr<MLMultiArray> layerState(const platform::ml::MLState& state,
                                         const std::string& name, std::int64_t layerElements) {
    if (!state.stateNames().contains(name)) {
        throw Fault(Fault::Kind::unusableState, name, "state '" + name + "' missing");
    }
    auto buffer = state.multiArray(name);
    if (buffer->dataType() != MLMultiArrayDataType::float16 || !buffer->isContiguous() ||
        buffer->count() != layerElements) {
        throw Fault(Fault::Kind::unusableState, name,
                    "state '" + name + "' is not " + std::to_string(layerElements) +
                        " float16 values (" + platform::ml::describe(buffer->dataType()) + ", " +
                        std::to_string(buffer->count()) + " values)");
    }
    return buffer;
}

// One layer of a cache into its float16 state tensor: float16 storage copied run by run,
// dense float32 converted in place, padded float32 through a layer-sized buffer.
void writeLayer(const MLMultiArray& cache, std::int64_t start, MLMultiArray& destination,
                std::vector<float>& scratch) {
    // The destination sets the length; layerState has already matched it to layerElements.
    const auto count = static_cast<std::size_t>(destination.count());
    const std::span<HalfBits> halves(destination.data<HalfBits>(), count);
    if (cache.dataType() == MLMultiArrayDataType::float16) {
        const HalfBits* source = cache.data<HalfBits>();
        // Both sides are float16, so the bits are copied as they are, with no round trip through
        // float.
        forEachStorageRun(cache, start, count,
                          [&](std::int64_t storageOffset, std::size_t written, std::size_t run) {
                              std::memcpy(halves.data() + written, source + storageOffset,
                                          run * sizeof(HalfBits));
                          });
    } else if (cache.isContiguous()) {
        // Dense storage again lets the row-major start serve directly as the storage offset.
        platform::dsp::convertFloatToHalf(
            std::span<const float>(cache.data<float>() + start, count), halves);
    } else {
        // Every layer has the same size, so the buffer grows on first use and is reused for the
        // rest of the seeding.
        scratch.resize(count);
        readElements(cache, start, scratch);
        platform::dsp::convertFloatToHalf(scratch, halves);
    }
}

}  // namespace

Fault::Fault(Kind kind, std::string subject, const std::string& detail,
             std::int32_t dataTypeRawValue)
    : std::runtime_error(detail),
      kind_(kind),
      subject_(std::move(subject)),
      dataTypeRawValue_(dataTypeRawValue) {}

void readFloats(const MLMultiArray& array, std::vector<float>& values) {
    // The empty name becomes the fault's empty subject(), as there is no cache to name.
    requireReadable(array, {});
    values.resize(static_cast<std::size_t>(array.count()));
    readElements(array, 0, values);
}

std::vector<float> floatBuffer(const MLMultiArray& array) {
    std::vector<float> values;
    readFloats(array, values);
    return values;
}

void seedState(platform::ml::MLState& state, CacheSource keys, CacheSource values,
               std::int64_t layerCount, std::int64_t layerElements) {
    std::int64_t needed = 0;
    // The signs are tested before the product, because two negative numbers would multiply to a
    // plausible positive size. Zero passes for either one and leads to no values being written.
    if (layerCount < 0 || layerElements < 0 ||
        __builtin_mul_overflow(layerCount, layerElements, &needed)) {
        throw Fault(Fault::Kind::impossibleLayout, {},
                    "cannot seed " + std::to_string(layerCount) + " layers of " +
                        std::to_string(layerElements) + " values");
    }
    requireCache(keys, needed);
    requireCache(values, needed);
    struct Layer {
        std::shared_ptr<MLMultiArray> keys;
        std::shared_ptr<MLMultiArray> values;
    };
    // Collects the tensors of all layers before the writing loop starts. If "kv_v_3" is missing,
    // the throw comes while layers 0 to 2 are still untouched.
    std::vector<Layer> layers;
    layers.reserve(static_cast<std::size_t>(layerCount));
    for (std::int64_t layer = 0; layer < layerCount; ++layer) {
        layers.push_back({layerState(state, "kv_k_" + std::to_string(layer), layerElements),
                          layerState(state, "kv_v_" + std::to_string(layer), layerElements)});
    }
    std::vector<float> scratch;
    for (std::int64_t layer = 0; layer < layerCount; ++layer) {
        // The start offset cannot overflow: layer is below layerCount, so the product stays within
        // the checked total.
        writeLayer(keys.array, layer * layerElements, *layers[layer].keys, scratch);
        writeLayer(values.array, layer * layerElements, *layers[layer].values, scratch);
    }
}

}  // namespace sonavex::ModelArrayTransfer
