#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/CanaryPrecision.h"

// File names of the encoder-decoder, non-autoregressive and CTC recognizers. A member named
// like a base name with File (or CompiledFile) appended is that base name followed by
// ".mlmodelc".
namespace sonavex::ModelNames {

// The encoder-decoder recognizer with keyword boosting.
namespace Canary {

inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view projection = "Projection";
inline constexpr std::string_view encoder = "Encoder";
inline constexpr std::string_view encoderInt4 = "EncoderInt4";
inline constexpr std::string_view encoderInt8 = "EncoderInt8";
inline constexpr std::string_view decoder = "Decoder";
inline constexpr std::string_view decoderInt4 = "DecoderInt4";
inline constexpr std::string_view decoderInt8 = "DecoderInt8";

inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view projectionFile = "Projection.mlmodelc";

inline constexpr std::string_view vocabularyFile = "vocab.json";

// The preprocessor, projection and vocabulary with the encoder and decoder of the precision.
std::set<std::string> requiredModels(CanaryPrecision precision);

}  // namespace Canary

// The encoder-decoder recognizer with an external key-value cache.
namespace CohereTranscribe {

inline constexpr std::string_view encoder = "cohere_encoder";
inline constexpr std::string_view decoderCacheExternal = "cohere_decoder_cache_external";
inline constexpr std::string_view decoderCacheExternalV2 = "cohere_decoder_cache_external_v2";

inline constexpr std::string_view encoderCompiledFile = "cohere_encoder.mlmodelc";
inline constexpr std::string_view decoderCacheExternalCompiledFile =
    "cohere_decoder_cache_external.mlmodelc";
inline constexpr std::string_view decoderCacheExternalV2CompiledFile =
    "cohere_decoder_cache_external_v2.mlmodelc";

inline constexpr std::string_view vocab = "vocab.json";

// The encoder, the current (v2) decoder and the vocabulary.
const std::set<std::string>& requiredModels();

// The same with the first decoder, for caches made before the v2 decoder.
const std::set<std::string>& requiredModelsLegacy();

}  // namespace CohereTranscribe

// The Mandarin non-autoregressive recognizer.
namespace ParaformerZh {

inline constexpr std::string_view preprocessor = "ParaformerPreprocessor";
inline constexpr std::string_view encoder = "ParaformerEncoder";
inline constexpr std::string_view encoderInt8 = "ParaformerEncoder_int8";
inline constexpr std::string_view cifAlphas = "ParaformerCifAlphas";
inline constexpr std::string_view decoder = "ParaformerDecoder";
inline constexpr std::string_view decoderInt8 = "ParaformerDecoder_int8";

inline constexpr std::string_view preprocessorFile = "ParaformerPreprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "ParaformerEncoder.mlmodelc";
inline constexpr std::string_view encoderInt8File = "ParaformerEncoder_int8.mlmodelc";
inline constexpr std::string_view cifAlphasFile = "ParaformerCifAlphas.mlmodelc";
inline constexpr std::string_view decoderFile = "ParaformerDecoder.mlmodelc";
inline constexpr std::string_view decoderInt8File = "ParaformerDecoder_int8.mlmodelc";

inline constexpr std::string_view vocabularyFile = "vocab.json";

// All six models, both precisions of encoder and decoder.
const std::set<std::string>& requiredModels();

}  // namespace ParaformerZh

// The CTC recognizer with language tags.
namespace SenseVoice {

inline constexpr std::string_view preprocessor = "SenseVoicePreprocessor";
inline constexpr std::string_view encoder = "SenseVoiceSmall";
inline constexpr std::string_view encoderInt8 = "SenseVoiceSmall_int8";
inline constexpr std::string_view encoderFp32 = "SenseVoiceSmall_fp32";

inline constexpr std::string_view preprocessorFile = "SenseVoicePreprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "SenseVoiceSmall.mlmodelc";
inline constexpr std::string_view encoderInt8File = "SenseVoiceSmall_int8.mlmodelc";
inline constexpr std::string_view encoderFp32File = "SenseVoiceSmall_fp32.mlmodelc";

inline constexpr std::string_view vocabularyFile = "vocab.json";

const std::set<std::string>& requiredModels();

// The preprocessor and the encoder of the precision: "int8", "fp32", or the default encoder
// for any other text or none.
std::set<std::string> requiredModels(std::optional<std::string_view> precision);

}  // namespace SenseVoice

}  // namespace sonavex::ModelNames

namespace sonavex {

// The base names of the precision's encoder and decoder models ("Encoder" and "Decoder",
// followed by "Int4" or "Int8" for those precisions).
std::string_view encoderBaseName(CanaryPrecision precision);
std::string_view decoderBaseName(CanaryPrecision precision);

}  // namespace sonavex
