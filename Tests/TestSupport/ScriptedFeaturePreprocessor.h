#pragma once

// A programmatic stand-in for the preprocessor the Paraformer and SenseVoice recognizers share,
// honouring its contract ("waveform" float32 [1, N] to "features" [1, F, 560]): frame t covers
// the 960 samples (60 ms) from t × 960, as the real models' stacked frames do, and carries the
// first 560 of them as received (scaled by 32768). F is N / 960 unless the test's script says
// otherwise. Also the
// output helpers the scripted recognizer models share: arrays laid out with padded strides, so
// that a reader that ignores strides reads the padding.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport::features {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

inline constexpr std::int64_t samplesPerFrame = 960;
inline constexpr std::int64_t featureWidth = 560;
inline constexpr float waveformScale = 32768.0f;

// A new array of the shape and type, zero-filled; with `padded`, every row (the last
// dimension) is followed by 3 elements of padding holding a large value, and every matrix by
// one padded row.
std::shared_ptr<platform::ml::MLMultiArray> outputArray(const MLShape& shape,
                                                        MLMultiArrayDataType type, bool padded);

struct PreprocessorOptions {
    MLMultiArrayDataType featureType = MLMultiArrayDataType::float32;
    bool padded = false;
    // Declares and returns "features".
    bool features = true;
    // The frame count for N samples, instead of N / 960.
    std::function<std::int64_t(std::int64_t samples)> frames{};
    // Values per frame, instead of 560.
    std::int64_t width = featureWidth;
};

ProgrammaticModel scriptedFeaturePreprocessor(PreprocessorOptions options = {});

// The encoders' "speech" input: float32 [1, F, 560] with F one of the five buckets 128, 256,
// 512, 1,024 and 1,800.
platform::ml::MLFeatureDescription bucketedSpeechInput();

// Audio whose frame t begins with the sample values[t], the rest of each frame silent.
std::vector<float> audioWithFrameValues(std::span<const float> values);

}  // namespace testsupport::features
