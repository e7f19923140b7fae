#pragma once

#include <set>
#include <string>
#include <string_view>

// File names of the Tessaro, Corvina and NeuTTS synthesizers.
namespace sonavex::ModelNames {

// The VITS-style synthesizer: one encoder, and the synthesizer exported once per frame bucket.
namespace Tessaro {

inline constexpr std::string_view encoderFile = "encoder.mlmodelc";

// Such as "synthesizer_f256.mlmodelc".
std::string synthesizerFile(int frames);

// The encoder and the synthesizer of every frame bucket.
const std::set<std::string>& requiredModels();

}  // namespace Tessaro

namespace Corvina {

inline constexpr std::string_view textFile = "CorvinaText.mlmodelc";
inline constexpr std::string_view acousticFile = "CorvinaAcoustic.mlmodelc";
inline constexpr std::string_view vocabFile = "vocab.json";

const std::set<std::string>& requiredModels();

}  // namespace Corvina

namespace NeuTts {

inline constexpr std::string_view prefillFile = "LM-Prefill-T768-M2048-fp16.mlmodelc";
inline constexpr std::string_view decodeFile = "LM-Decode-M2048-fp16-stateful.mlmodelc";
inline constexpr std::string_view codecFile = "NeuCodec-Decoder-fp16.mlmodelc";
inline constexpr std::string_view tokenizerFile = "tokenizer.json";

// The three models; the tokenizer is fetched separately.
const std::set<std::string>& requiredModels();

}  // namespace NeuTts

}  // namespace sonavex::ModelNames
