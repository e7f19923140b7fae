#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Platform/ML/MLModelBinding.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ModelNames/Repo.h"

namespace sonavex {

// The public ONNX exports that stand for the engine's Parakeet models on this platform, and
// how each file of an export takes the role the recognizer or the keyword spotter loads:
//   - our normalised log-mel front end is the preprocessor of every export, with the encoder's
//     band count. The v2 and v3 repositories also ship a preprocessor graph ("nemo128.onnx");
//     it is neither fetched nor used, and the CTC export has none, so one front end serves all;
//   - the encoder (the CTC model, for the spotter) runs on the model runtime, bound to the
//     tensors the engine calls;
//   - the transducer's prediction network and joint are one model, run as they are.
struct ParakeetOnnxExport {
    Repo repo;
    std::string_view revision;
    // The transducer's encoder, or the CTC model.
    std::string_view encoderFile;
    // The transducer's prediction network and joint in one; empty for the CTC model.
    std::string_view decoderJointFile;
    std::string_view vocabularyFile;
    // Read when the repository carries it (the CTC export's may not): its "features_size",
    // when given, must be the encoder's declared band count.
    std::string_view configFile;
    // Mel bands of the front end when neither the configuration nor the encoder names them.
    int defaultFeatureSize;
    // What the download fetches, for the interface.
    std::int64_t downloadBytes;

    // Every file the export's folder must hold; the configuration is not among them.
    std::set<std::string> files() const;
};

// The export that stands for the transducer version here: v2 and v3; none for the others.
std::optional<ParakeetOnnxExport> onnxExport(AsrModelVersion version);

// The CTC model the keyword spotter runs here.
const ParakeetOnnxExport& ctcOnnxExport();

// The transducer encoder's tensors as the recognizer calls them: "mel" float32 [1, F, T] and
// "mel_length" int32 [1] in, "encoder" float32 [1, 1024, T'] and "encoder_length" int32 [1]
// out; the export names them "audio_signal", "length", "outputs" and "encoded_lengths", with
// int64 lengths.
platform::ml::MLModelBinding transducerEncoderBinding();

// The CTC model's tensors as the keyword spotter calls them: "melspectrogram_features" and
// "mel_length" int32 in, "ctc_head_raw_output" out; the export names them "audio_signal",
// "length" (int64) and "logprobs".
platform::ml::MLModelBinding ctcEncoderBinding();

// The fused prediction network and joint's own tensors, which the decoder calls by these
// names: "encoder_outputs" float32 [1, 1024, 1], "targets" int32 [1, 1], "target_length"
// int32 [1] and the two states float32 [2, 1, 640] in; "outputs" float32 [1, 1, 1, V + 5]
// (the token logits, blank last, then the logits of durations 0 to 4), "prednet_lengths" and
// the two new states out.
namespace FusedDecoderJointTensors {
inline constexpr std::string_view encoderFrame = "encoder_outputs";
inline constexpr std::string_view targets = "targets";
inline constexpr std::string_view targetLength = "target_length";
inline constexpr std::string_view hiddenStateIn = "input_states_1";
inline constexpr std::string_view cellStateIn = "input_states_2";
inline constexpr std::string_view logits = "outputs";
inline constexpr std::string_view hiddenStateOut = "output_states_1";
inline constexpr std::string_view cellStateOut = "output_states_2";
inline constexpr int durationCount = 5;
}  // namespace FusedDecoderJointTensors

}  // namespace sonavex
