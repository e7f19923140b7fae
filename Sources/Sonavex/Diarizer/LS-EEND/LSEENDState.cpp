/*
 * Creates, duplicates, overwrites and clears the tensors that carry a model from one call to the
 * next. Blank and copied arrays come from one allocation helper, while overwriting and clearing
 * work in place, so each holder of those arrays sees the change.
 */
#include "Sonavex/Diarizer/LS-EEND/LSEENDState.h"

#include <cstring>

#include "Sonavex/Shared/ANEMemoryUtils.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

LSEENDState::Array alignedZeros(const MLShape& shape, MLMultiArrayDataType type) {
    return ANEMemoryUtils::createAlignedArray(shape, type, true);
}

}  // namespace

LSEENDState LSEENDState::zeroed(const LSEENDMetadata& metadata) {
    // Comes before the first allocation because the shapes below are computed from these numbers.
    metadata.validate();
    const auto f32 = MLMultiArrayDataType::float32;
    const std::int64_t head = metadata.headDim();
    LSEENDState state;
    state.encRetKv = alignedZeros({metadata.encNLayers, 1, metadata.nHeads, head, head}, f32);
    state.encRetScale = alignedZeros({metadata.encNLayers, 1}, f32);
    state.encConvCache =
        alignedZeros({metadata.encNLayers, 1, metadata.convKernelSize, metadata.nUnits}, f32);
    state.cnnWindow = alignedZeros({1, metadata.nUnits, 2 * metadata.convDelay}, f32);
    state.decRetKv =
        alignedZeros({metadata.decNLayers, metadata.maxNspks, metadata.nHeads, head, head}, f32);
    state.decRetScale = alignedZeros({metadata.decNLayers, 1}, f32);
    return state;
}

LSEENDState LSEENDState::copy() const {
    const auto copied = [](const Array& source) {
        // The new array may be padded differently from its source, so values go over by stride,
        // not as one block.
        auto array = alignedZeros(source->shape(), source->dataType());
        ANEMemoryUtils::strideAwareCopy(*source, *array);
        return array;
    };
    // Filled by position: a swapped pair would still compile, as the fields share one type.
    return {copied(encRetKv),  copied(encRetScale), copied(encConvCache),
            copied(cnnWindow), copied(decRetKv),    copied(decRetScale)};
}

void LSEENDState::copy(const LSEENDState& target) const {
    const auto sources = arrays();
    const auto targets = target.arrays();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        ANEMemoryUtils::strideAwareCopy(*sources[i], *targets[i]);
    }
}

void LSEENDState::reset() const {
    for (const auto& array : arrays()) {
        // Clears the whole storage, since padded strides can place elements beyond the count the
        // shape gives.
        std::memset(array->dataPointer(), 0, array->storageByteCount());
    }
}

}  // namespace sonavex
