/*
 * Turns audio into feature frames by copying samples, so a test can predict each feature value
 * from the waveform it wrote. The prediction takes the sample count from the waveform's second
 * dimension, derives the frame count and fills an array from outputArray, which can lay its rows
 * out with gaps. The helpers at the end supply matching audio and the bucketed input description.
 */
#include "TestSupport/ScriptedFeaturePreprocessor.h"

#include <cstdlib>

#include "TestSupport/RangedInputs.h"

namespace testsupport::features {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLShapeConstraintType;

}  // namespace

std::shared_ptr<MLMultiArray> outputArray(const MLShape& shape, MLMultiArrayDataType type,
                                          bool padded) {
    if (!padded || shape.size() < 2) {
        return MLMultiArray::make(shape, type);
    }
    // The last dimension is padded by 3 elements, the one before it by one row.
    const std::size_t rank = shape.size();
    // For shape [1, 2, 560] the row stride is 563 and the matrix stride 563 × 3 = 1689, giving
    // strides [1689, 563, 1]. Only the innermost matrix gets the additional row, and an array of
    // rank 2 gets none.
    MLShape strides(rank, 1);
    strides[rank - 2] = shape[rank - 1] + 3;
    for (std::size_t axis = rank - 2; axis-- > 0;) {
        const std::int64_t rows = shape[axis + 1] + (axis + 3 == rank ? 1 : 0);
        strides[axis] = strides[axis + 1] * rows;
    }
    const std::int64_t elements = strides.front() * shape.front();
    // The additional 16 bytes keep the allocation size above zero even when a dimension is 0.
    const std::size_t bytes =
        static_cast<std::size_t>(elements) * platform::ml::elementSize(type) + 16;
    void* storage = std::calloc(bytes, 1);
    auto array =
        MLMultiArray::wrapping(storage, shape, type, strides, [](void* data) { std::free(data); });
    // The padding holds a value no reader should ever pick up.
    if (elements > 0) {
        // This flat view covers rows and padding alike and has no deleter; the storage belongs to
        // `array`, which frees it.
        auto full = MLMultiArray::wrapping(storage, {elements}, type, {1});
        for (std::int64_t i = 0; i < elements; ++i) {
            full->setValue(i, 1000.0);
        }
    }
    // Runs after the fill and touches only the elements of the shape, so 1000 remains in the
    // padding alone.
    for (std::int64_t i = 0; i < array->count(); ++i) {
        array->setValue(i, 0.0);
    }
    return array;
}

ProgrammaticModel scriptedFeaturePreprocessor(PreprocessorOptions options) {
    const auto waveform = rangedInput("waveform", MLMultiArrayDataType::float32, {{1, 1}, {1, -1}});
    const char* outputName = options.features ? "features" : "frames";
    return {MLModelDescription::withFeatures({waveform}, {MLFeatureDescription::multiArray(
                                                             outputName, options.featureType, {})}),
            [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto samples = input.featureValue("waveform")->multiArrayValue();
                const std::int64_t count = samples->shape()[1];
                // The division drops an incomplete last frame: 2000 samples give 2 frames and the
                // last 80 are not used.
                const std::int64_t frames =
                    options.frames ? options.frames(count) : count / samplesPerFrame;
                auto features =
                    outputArray({1, frames, options.width}, options.featureType, options.padded);
                for (std::int64_t t = 0; t < frames; ++t) {
                    for (std::int64_t j = 0; j < options.width; ++j) {
                        const std::int64_t at = t * samplesPerFrame + j;
                        // A scripted frame count can reach past the audio. With 2000 samples, a
                        // third frame gets 80 values and keeps the zeros of outputArray for the
                        // rest.
                        if (at < count) {
                            features->setValue(MLShape{0, t, j}, samples->value(MLShape{0, at}));
                        }
                    }
                }
                return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(features)}};
            }};
}

// Three values give 2880 samples, with the values at 0, 960 and 1920. They are written unscaled.
std::vector<float> audioWithFrameValues(std::span<const float> values) {
    std::vector<float> audio(values.size() * static_cast<std::size_t>(samplesPerFrame), 0.0f);
    for (std::size_t t = 0; t < values.size(); ++t) {
        audio[t * static_cast<std::size_t>(samplesPerFrame)] = values[t];
    }
    return audio;
}

MLFeatureDescription bucketedSpeechInput() {
    auto speech = MLFeatureDescription::multiArray("speech", MLMultiArrayDataType::float32,
                                                   {1, 128, featureWidth});
    speech.multiArrayConstraint->shapeConstraint.type = MLShapeConstraintType::enumerated;
    for (const std::int64_t bucket : {128, 256, 512, 1024, 1800}) {
        speech.multiArrayConstraint->shapeConstraint.enumeratedShapes.push_back(
            {1, bucket, featureWidth});
    }
    return speech;
}

}  // namespace testsupport::features
