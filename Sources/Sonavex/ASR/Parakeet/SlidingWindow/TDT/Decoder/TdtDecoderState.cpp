/*
 * Creates, duplicates and advances the recurrent state of the prediction network. The arrays are
 * held by shared pointer, and update replaces the pointers rather than writing into the arrays, so
 * other copies of the record keep the values they had. Writing into an array in place is seen by
 * every record that shares it, which is when an independent duplicate is needed.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"

#include <string>

#include "Sonavex/Shared/ANEMemoryUtils.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MLMultiArrayData.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<MLMultiArray> independentCopy(const MLMultiArray& source) {
    auto copy = MLMultiArray::make(source.shape(), MLMultiArrayDataType::float32);
    copyData(*copy, source);
    return copy;
}

}  // namespace

TdtDecoderState::TdtDecoderState(int decoderLayers) {
    if (decoderLayers < 1) {
        throw ASRError::processingFailed("Decoder layer count must be at least 1, got " +
                                         std::to_string(decoderLayers));
    }
    const platform::ml::MLShape shape = {decoderLayers, 1, hiddenSize};
    hiddenState = ANEMemoryUtils::createAlignedArray(shape, MLMultiArrayDataType::float32, true);
    cellState = ANEMemoryUtils::createAlignedArray(shape, MLMultiArrayDataType::float32, true);
    // Zeroed explicitly, so a fresh state does not depend on what the allocator leaves in the
    // storage.
    resetData(*hiddenState, 0);
    resetData(*cellState, 0);
}

TdtDecoderState TdtDecoderState::make(int decoderLayers) {
    try {
        return TdtDecoderState(decoderLayers);
    } catch (const ASRError&) {
        // Passed on unchanged, so a bad layer count keeps its own message instead of being
        // reported as an allocation failure.
        throw;
    } catch (const std::exception& error) {
        throw ASRError::processingFailed(std::string("Failed to allocate decoder state: ") +
                                         error.what());
    }
}

TdtDecoderState TdtDecoderState::from(const TdtDecoderState& source) {
    // Starts with null arrays, which avoids allocating aligned ones only to replace them; both are
    // filled before the return.
    TdtDecoderState copy;
    copy.hiddenState = independentCopy(*source.hiddenState);
    copy.cellState = independentCopy(*source.cellState);
    copy.lastToken = source.lastToken;
    copy.timeJump = source.timeJump;
    return copy;
}

void TdtDecoderState::update(const platform::ml::MLFeatureProvider& output) {
    if (auto hidden = multiArrayOutput(output, "h_out")) {
        hiddenState = std::move(hidden);
    }
    if (auto cell = multiArrayOutput(output, "c_out")) {
        cellState = std::move(cell);
    }
}

}  // namespace sonavex
