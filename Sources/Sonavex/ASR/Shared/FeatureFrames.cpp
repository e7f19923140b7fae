/*
 * Runs a preprocessor model on a waveform and copies feature frames and score rows between strided
 * multi-arrays and packed floats. preprocess checks rank, batch and feature width, which lets
 * speechInput use the strides of dimensions 1 and 2; requireRows does the same for readRows. The
 * two copying functions check no shape or count themselves, so the checks have to come first.
 */
#include "Sonavex/ASR/Shared/FeatureFrames.h"

#include <algorithm>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/FloatElementReader.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex::FeatureFrames {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<MLMultiArray> preprocess(const platform::ml::MLModel& preprocessor,
                                         std::span<const float> audio, std::string_view model) {
    auto waveform = MLMultiArray::make({1, static_cast<std::int64_t>(audio.size())},
                                       MLMultiArrayDataType::float32);
    std::ranges::transform(audio, waveform->data<float>(),
                           [](float sample) { return sample * waveformScale; });
    const auto outputs = preprocessor.prediction(platform::ml::MLDictionaryFeatureProvider(
        {{"waveform", MLFeatureValue::fromMultiArray(waveform)}}));
    auto features = multiArrayOutput(*outputs, "features");
    if (!features) {
        throw ASRError::processingFailed(std::string(model) + " produced no `features`");
    }
    const auto& shape = features->shape();
    // The frame count in shape[1] is left unchecked, so an array of zero frames is returned too.
    if (shape.size() != 3 || shape[0] < 1 || shape[2] != featureWidth) {
        throw ASRError::processingFailed(std::string(model) + " `features` has the shape " +
                                         platform::ml::formatShape(shape) +
                                         ", not frames of 560 features");
    }
    return features;
}

std::shared_ptr<MLMultiArray> speechInput(const MLMultiArray& features, std::int64_t frames,
                                          std::int64_t bucket) {
    // Frames from `frames` up to the bucket are not written below, so the padding relies on make
    // returning zeroed storage. `frames` must exceed neither the bucket nor the frames in the
    // features, as no loop here tests for it.
    auto speech = MLMultiArray::make({1, bucket, featureWidth}, MLMultiArrayDataType::float32);
    float* destination = speech->data<float>();
    const FloatElementReader read(features);
    // Strides count elements, not bytes, and may include padding: with a frame stride of 576,
    // frame 2 starts at element 1152 in the source but at 1120 in the packed destination.
    const std::int64_t frameStride = features.strides()[1];
    const std::int64_t featureStride = features.strides()[2];
    // Whole frames can be copied only when the values are already float32 and adjacent; the frame
    // stride may still be anything. Other layouts and types go through the reader, element by
    // element.
    if (features.dataType() == MLMultiArrayDataType::float32 && featureStride == 1) {
        for (std::int64_t t = 0; t < frames; ++t) {
            std::copy_n(features.data<float>() + t * frameStride, featureWidth,
                        destination + t * featureWidth);
        }
        return speech;
    }
    for (std::int64_t t = 0; t < frames; ++t) {
        for (std::int64_t j = 0; j < featureWidth; ++j) {
            destination[t * featureWidth + j] = read(t * frameStride + j * featureStride);
        }
    }
    return speech;
}

void requireRows(const MLMultiArray& array, std::string_view output, std::int64_t rows,
                 std::int64_t width) {
    // Larger arrays pass on purpose: [1, 100, 600] satisfies 40 rows of 512, and readRows then
    // takes only that leading part.
    const auto& shape = array.shape();
    if (shape.size() != 3 || shape[0] < 1 || shape[1] < rows || shape[2] < width) {
        throw ASRError::processingFailed(std::string(output) + " has the shape " +
                                         platform::ml::formatShape(shape) + ", not at least " +
                                         platform::ml::formatShape({1, rows, width}));
    }
}

void requireFloatScores(const MLMultiArray& array, std::string_view output) {
    if (array.dataType() != MLMultiArrayDataType::float32 &&
        array.dataType() != MLMultiArrayDataType::float16) {
        throw ASRError::processingFailed(std::string(output) + " holds " +
                                         platform::ml::describe(array.dataType()) +
                                         ", not float32 or float16");
    }
}

std::vector<float> readRows(const MLMultiArray& array, std::int64_t rows, std::int64_t width) {
    // The result is packed whatever the strides of the array: with a width of 512, value 3 of row
    // 2 lands at 2 * 512 + 3 = 1027.
    std::vector<float> values(static_cast<std::size_t>(rows * width));
    const FloatElementReader read(array);
    const std::int64_t rowStride = array.strides()[1];
    const std::int64_t valueStride = array.strides()[2];
    for (std::int64_t i = 0; i < rows; ++i) {
        for (std::int64_t j = 0; j < width; ++j) {
            values[static_cast<std::size_t>(i * width + j)] = read(i * rowStride + j * valueStride);
        }
    }
    return values;
}

}  // namespace sonavex::FeatureFrames
