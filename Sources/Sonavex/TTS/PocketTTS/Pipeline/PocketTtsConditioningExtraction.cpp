/*
 * Flattens a model's batched frame output into one vector of floats. Tightly packed float16 and
 * float32 arrays take a bulk path, and every other layout or element type is read one value at a
 * time by computed offset.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioningExtraction.h"

#include <algorithm>
#include <span>

#include "Platform/DSP/Float16.h"
#include "Sonavex/Shared/FloatElementReader.h"

namespace sonavex::PocketTtsVoiceCloner {

namespace {

using platform::ml::MLMultiArrayDataType;

}  // namespace

std::vector<float> extractConditioning(const platform::ml::MLMultiArray& array, std::int64_t frames,
                                       std::int64_t width) {
    const auto count = static_cast<std::size_t>(frames * width);
    std::vector<float> values(count);
    const std::int64_t frameStride = array.strides()[1];
    const std::int64_t valueStride = array.strides()[2];
    // Both strides must match: with width 1024, a frame stride of 1088 leaves 64 gap elements
    // after each frame, which a bulk copy would take for values.
    const bool contiguous = valueStride == 1 && frameStride == width;
    if (contiguous && array.dataType() == MLMultiArrayDataType::float16) {
        platform::dsp::convertHalfToFloat(std::span(array.data<platform::dsp::HalfBits>(), count),
                                          values);
        return values;
    }
    if (contiguous && array.dataType() == MLMultiArrayDataType::float32) {
        std::copy_n(array.data<float>(), count, values.begin());
        return values;
    }
    const FloatElementReader read(array);
    auto next = values.begin();
    // The offset leaves out the batch stride because batch 0 starts at 0. With strides 1088 and 1,
    // value 3 of frame 2 is read at 2 · 1088 + 3 = 2179.
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        for (std::int64_t j = 0; j < width; ++j) {
            *next++ = read(frame * frameStride + j * valueStride);
        }
    }
    return values;
}

}  // namespace sonavex::PocketTtsVoiceCloner
