/*
 * Prepares arrays for the decoder and reads its scores back. Both mask builders rest on freshly
 * made arrays being zero, so just the closed positions are written. The fill and the copy work on
 * the raw memory when the storage is contiguous and go element by element otherwise.
 */
#include "Sonavex/ASR/Cohere/CohereMasks.h"

#include <algorithm>
#include <cstring>

#include "Platform/DSP/Float16.h"
#include "Sonavex/ASR/Cohere/CohereAsrConfig.h"
#include "Sonavex/Shared/FloatElementReader.h"

namespace sonavex::CohereMasks {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// A new [1, 1, 1, width] array, 0 below `open` and −10000 from it on.
std::shared_ptr<MLMultiArray> mask(std::int64_t width, std::int64_t open,
                                   MLMultiArrayDataType dtype) {
    auto array = MLMultiArray::make({1, 1, 1, width}, dtype);
    // A negative `open` is raised to 0 so that no index falls before the array; one at or past the
    // width leaves the whole mask open.
    for (std::int64_t i = std::max<std::int64_t>(0, open); i < width; ++i) {
        array->setValue(i, maskedValue);
    }
    return array;
}

}  // namespace

std::shared_ptr<MLMultiArray> buildCrossAttentionMask(std::int64_t encoderSeqLen,
                                                      std::int64_t encoderValid,
                                                      MLMultiArrayDataType dtype) {
    return mask(encoderSeqLen, std::min(encoderValid, encoderSeqLen), dtype);
}

std::shared_ptr<MLMultiArray> buildSelfAttentionMask(std::int64_t step, bool useStatic,
                                                     MLMultiArrayDataType dtype) {
    if (useStatic) {
        // The token fed at this step may attend to itself, hence the + 1: step 0 opens position 0
        // alone.
        return mask(CohereAsrConfig::maxSeqLen, step + 1, dtype);
    }
    return MLMultiArray::make({1, 1, 1, step + 1}, dtype);
}

void zeroFill(MLMultiArray& array) {
    if (array.isContiguous()) {
        // All-zero bytes are the value 0 in integer and IEEE float elements alike, so the element
        // type does not matter here.
        std::memset(array.dataPointer(), 0, array.storageByteCount());
        return;
    }
    for (std::int64_t i = 0; i < array.count(); ++i) {
        array.setValue(i, 0.0);
    }
}

std::vector<float> copyLogitsFloat32(const MLMultiArray& array) {
    const auto count = static_cast<std::size_t>(array.count());
    if (array.isContiguous() && array.dataType() == MLMultiArrayDataType::float32) {
        return {array.data<float>(), array.data<float>() + count};
    }
    std::vector<float> scores(count);
    if (array.isContiguous() && array.dataType() == MLMultiArrayDataType::float16) {
        platform::dsp::convertHalfToFloat({array.data<platform::dsp::HalfBits>(), scores.size()},
                                          scores);
        return scores;
    }
    const FloatElementReader read(array);
    const bool contiguous = array.isContiguous();
    for (std::int64_t i = 0; i < array.count(); ++i) {
        // The reader takes a storage offset. In contiguous storage the logical index already is
        // that offset; otherwise the strides have to be applied first.
        scores[static_cast<std::size_t>(i)] = read(contiguous ? i : array.storageOffset(i));
    }
    return scores;
}

}  // namespace sonavex::CohereMasks
