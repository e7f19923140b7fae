#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/ML/MLModel.h"

namespace sonavex {

// The feature front end the Parakeet ONNX exports were trained with, served as a model in the
// preprocessor's role for every export (the preprocessor graph the v2 and v3 exports ship is
// not used: ParakeetOnnxExports.h).
//
// From 16 kHz samples: pre-emphasis 0.97 (the first sample kept), the signal past the valid
// length set to 0; 256 zeros of padding at each end; a 512-point transform of a 400-sample
// symmetric Hann window centred in it every 160 samples; power into `featureCount` mel bands
// over 0 to 8,000 Hz (Slaney scale, area-normalised); the natural logarithm of value + 2^-24.
// Then every band is normalised over the valid frames (samples / 160, rounded down) to
// (x - mean) / (standard deviation + 1e-5) (MelBandNormalization.h), the variance divided by
// valid - 1 (0 below two frames), and every frame past the valid ones is 0.
//
// Tensors, with the names a caller gives:
//   input  `audio`       float32 [1, N]: the samples (any strides);
//   input  `audioLength` int32 [1]: how many of them are valid (held to 0 ... N);
//   output `features`    float32 [1, featureCount, 1 + N / 160], band-major;
//   output `featureLength` int32 [1]: the valid frames.
// Predictions may come from several threads; they run one at a time.
struct NormalizedMelFrontEndTensors {
    std::string audio = "audio_signal";
    std::string audioLength = "audio_length";
    std::string features = "mel";
    std::string featureLength = "mel_length";
};

std::shared_ptr<platform::ml::MLModel> makeNormalizedMelFrontEnd(
    int featureCount, NormalizedMelFrontEndTensors tensors = {});

}  // namespace sonavex
