#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/UnifiedEncoderPrecision.h"

// File names of the streaming recognizers. A member named like a base name with File appended
// is that base name followed by ".mlmodelc"; with Package appended, by ".mlpackage".
namespace sonavex::ModelNames {

// The end-of-utterance streaming recognizer.
namespace ParakeetEOU {

inline constexpr std::string_view encoder = "streaming_encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view joint = "joint_decision";

inline constexpr std::string_view encoderFile = "streaming_encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointFile = "joint_decision.mlmodelc";

inline constexpr std::string_view vocab = "vocab.json";

const std::set<std::string>& requiredModels();

}  // namespace ParakeetEOU

// The English streaming transducer.
namespace NemotronStreaming {

inline constexpr std::string_view preprocessor = "preprocessor";
inline constexpr std::string_view encoder = "encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view joint = "joint";

inline constexpr std::string_view preprocessorFile = "preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointFile = "joint.mlmodelc";

inline constexpr std::string_view encoderInt8File = "encoder/encoder_int8.mlmodelc";
inline constexpr std::string_view decoderJointFile = "decoder_joint.mlmodelc";
inline constexpr std::string_view tokenizer = "tokenizer.json";
inline constexpr std::string_view metadata = "metadata.json";

// The recognizer runs the int8 encoder; the plain encoder is not needed.
const std::set<std::string>& requiredModels();

}  // namespace NemotronStreaming

// The multilingual streaming transducer. Its repository's required set belongs to the
// resolver, since it also holds the fused and batched decoder models.
namespace NemotronMultilingualStreaming {

inline constexpr std::string_view preprocessor = "preprocessor";
inline constexpr std::string_view encoder = "encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view joint = "joint";

inline constexpr std::string_view preprocessorFile = "preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointFile = "joint.mlmodelc";

inline constexpr std::string_view preprocessorPackage = "preprocessor.mlpackage";
inline constexpr std::string_view encoderPackage = "encoder.mlpackage";
inline constexpr std::string_view decoderPackage = "decoder.mlpackage";
inline constexpr std::string_view jointPackage = "joint.mlpackage";

inline constexpr std::string_view tokenizer = "tokenizer.json";
inline constexpr std::string_view metadata = "metadata.json";

}  // namespace NemotronMultilingualStreaming

// The unified streaming and offline recognizer.
namespace ParakeetUnified {

inline constexpr std::string_view decoderFile = "parakeet_unified_decoder.mlmodelc";
inline constexpr std::string_view jointDecisionFile =
    "parakeet_unified_joint_decision_single_step.mlmodelc";
inline constexpr std::string_view vocab = "vocab.json";
inline constexpr std::string_view metadata = "metadata.json";
inline constexpr std::string_view streamingEncoderInt8File =
    "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc";
inline constexpr std::string_view streamingEncoderFp16File =
    "parakeet_unified_encoder_streaming_70_13_13.mlmodelc";
inline constexpr std::string_view offlineEncoderInt8File = "parakeet_unified_encoder_int8.mlmodelc";
inline constexpr std::string_view offlineEncoderFp16File = "parakeet_unified_encoder.mlmodelc";

// The streaming encoder for one context layout, such as "70_13_13".
std::string streamingEncoderFile(UnifiedEncoderPrecision precision, std::string_view contextSuffix);

std::string_view offlineEncoderFile(UnifiedEncoderPrecision precision);

// The shared decoder, joint, vocabulary and metadata; a variant beginning with "offline" adds
// the offline encoder (fp16 when the variant ends with "fp16", else int8). Streaming encoders
// are fetched by their recognizers and are never part of this set.
std::set<std::string> requiredModels(std::optional<std::string_view> variant);

}  // namespace ParakeetUnified

}  // namespace sonavex::ModelNames
