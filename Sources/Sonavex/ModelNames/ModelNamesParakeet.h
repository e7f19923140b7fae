#pragma once

#include <set>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/ParakeetEncoderPrecision.h"
#include "Sonavex/ModelNames/Repo.h"

// File names of the Parakeet transducers and of the CTC keyword spotter. A member named like a
// base name with File (or Path) appended is that base name followed by ".mlmodelc".
namespace sonavex::ModelNames {

// The Parakeet TDT transducers of the batch recognizer.
namespace ASR {

inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view encoder = "Encoder";
inline constexpr std::string_view decoder = "Decoder";
inline constexpr std::string_view joint = "JointDecision";
inline constexpr std::string_view ctcHead = "CtcHead";

inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "Encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "Decoder.mlmodelc";
inline constexpr std::string_view jointFile = "JointDecision.mlmodelc";
inline constexpr std::string_view ctcHeadFile = "CtcHead.mlmodelc";

inline constexpr std::string_view encoderV2File = "Encoder_v2.mlmodelc";
inline constexpr std::string_view encoderInt4File = "EncoderInt4.mlmodelc";
inline constexpr std::string_view jointV3File = "JointDecisionv3.mlmodelc";
inline constexpr std::string_view vocabularyFile = "parakeet_vocab.json";

// The English v2 layout: preprocessor, encoder, decoder and joint.
const std::set<std::string>& requiredModels();

// The fused TDT-CTC layout, whose preprocessor also encodes: no separate encoder.
const std::set<std::string>& requiredModelsFused();

// The v3 layout; only the encoder follows the precision.
std::set<std::string> requiredModelsV3(ParakeetEncoderPrecision precision);

// The token vocabulary file of a transducer repository; every repository names it alike.
std::string_view vocabulary(Repo repo);

}  // namespace ASR

// The public ONNX exports of the transducers and of the CTC model, which stand for those
// models on this platform: one folder per export, these files at its top.
namespace ParakeetOnnx {

inline constexpr std::string_view encoderFile = "encoder-model.int8.onnx";
inline constexpr std::string_view decoderJointFile = "decoder_joint-model.int8.onnx";
inline constexpr std::string_view ctcModelFile = "model.int8.onnx";
inline constexpr std::string_view vocabularyFile = "vocab.txt";
inline constexpr std::string_view configFile = "config.json";

// A transducer export: encoder, decoder-joint and vocabulary. The configuration is not
// required: a repository that has one brings it with its other small files.
const std::set<std::string>& transducerFiles();
// The CTC export: the model and vocabulary; the configuration likewise.
const std::set<std::string>& ctcFiles();

}  // namespace ParakeetOnnx

// The CTC keyword spotter of vocabulary boosting.
namespace CTC {

inline constexpr std::string_view melSpectrogram = "MelSpectrogram";
inline constexpr std::string_view audioEncoder = "AudioEncoder";

inline constexpr std::string_view melSpectrogramPath = "MelSpectrogram.mlmodelc";
inline constexpr std::string_view audioEncoderPath = "AudioEncoder.mlmodelc";

inline constexpr std::string_view vocabularyPath = "vocab.json";

// The two models; the vocabulary is fetched but not tested for.
const std::set<std::string>& requiredModels();

}  // namespace CTC

// The Japanese Parakeet transducer.
namespace TDTJa {

inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view encoder = "Encoder";
inline constexpr std::string_view decoder = "Decoderv2";
inline constexpr std::string_view joint = "Jointerv2";

inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "Encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "Decoderv2.mlmodelc";
inline constexpr std::string_view jointFile = "Jointerv2.mlmodelc";

inline constexpr std::string_view vocabularyFile = "vocab.json";

const std::set<std::string>& requiredModels();

}  // namespace TDTJa

}  // namespace sonavex::ModelNames

namespace sonavex {

// The only file of the v3 set that depends on the precision.
std::string_view encoderFileName(ParakeetEncoderPrecision precision);

}  // namespace sonavex
