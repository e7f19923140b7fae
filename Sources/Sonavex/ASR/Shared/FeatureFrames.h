#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"

// The frames of 560 features that the Paraformer and SenseVoice preprocessors make of a
// waveform, how their encoders take them, and the checks on what the models give back. Every
// failure is ASRError::processingFailed naming the model's output, raised before an element
// outside the array could be read.
namespace sonavex::FeatureFrames {

inline constexpr std::int64_t featureWidth = 560;
// The samples reach the preprocessor scaled to the range of 16-bit integers.
inline constexpr float waveformScale = 32768.0f;

// Runs the preprocessor on "waveform" (float32 [1, N], the samples times 32768) and returns
// its "features" [1, F, 560]. `model` names the model in messages ("Paraformer
// preprocessor"): "<model> produced no `features`" when the output is missing, and the shape
// when it is not frames of 560 features.
std::shared_ptr<platform::ml::MLMultiArray> preprocess(const platform::ml::MLModel& preprocessor,
                                                       std::span<const float> audio,
                                                       std::string_view model);

// A zero-filled float32 [1, bucket, 560] whose first `frames` frames are those of the
// features, read through their strides whatever their element type.
std::shared_ptr<platform::ml::MLMultiArray> speechInput(const platform::ml::MLMultiArray& features,
                                                        std::int64_t frames, std::int64_t bucket);

// Requires a [1, ≥ rows, ≥ width] array: "<output> has the shape [..], not at least [1, rows,
// width]" otherwise.
void requireRows(const platform::ml::MLMultiArray& array, std::string_view output,
                 std::int64_t rows, std::int64_t width);

// Requires float32 or float16 scores, which are never reinterpreted: "<output> holds <type>,
// not float32 or float16" otherwise.
void requireFloatScores(const platform::ml::MLMultiArray& array, std::string_view output);

// The first `rows` rows of an array that passed requireRows, `width` values each, one after
// the other.
std::vector<float> readRows(const platform::ml::MLMultiArray& array, std::int64_t rows,
                            std::int64_t width);

}  // namespace sonavex::FeatureFrames
