#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/ChatterboxNanoOutputCapacity.h"

// File names of the multilingual Chatterbox and the Chatterbox Nano synthesizers. Besides the
// models each repository holds tables, a default voice and tokenizer files, fetched on their
// own rather than tested for as part of a required set.
namespace sonavex::ModelNames {

namespace Chatterbox {

inline constexpr std::string_view prefillFile = "T3-Prefill-T256-M1024-fp16.mlmodelc";
inline constexpr std::string_view decodeFile = "T3-Decode-M1024-fp16-stateful.mlmodelc";
inline constexpr std::string_view flowFile = "Flow-N500-fp16.mlmodelc";
inline constexpr std::string_view vocoderFile = "HiFT-T1000-fp16.mlmodelc";
inline constexpr std::string_view tablesFile = "tables/tables.safetensors";
inline constexpr std::string_view defaultVoiceFile = "tables/voice-default.safetensors";
inline constexpr std::string_view tokenizerFile = "tokenizer/grapheme_mtl_merged_expanded_v1.json";

// The four models.
const std::set<std::string>& requiredModels();

inline constexpr std::array<std::string_view, 3> auxFiles{tablesFile, defaultVoiceFile,
                                                          tokenizerFile};

}  // namespace Chatterbox

namespace ChatterboxNano {

inline constexpr std::string_view prefillFile = "T3Nano-Prefill-T512-M1536-fp16.mlmodelc";
inline constexpr std::string_view decodeFile = "T3Nano-Decode-M1536-fp16-stateful.mlmodelc";
inline constexpr std::string_view flowFile = "FlowMean-N500-fp16.mlmodelc";
inline constexpr std::string_view vocoderFile = "HiFT-T1000-fp16.mlmodelc";
inline constexpr std::string_view flowFileExtended = "FlowMean-N1000-fp16.mlmodelc";
inline constexpr std::string_view vocoderFileExtended = "HiFT-T2000-fp16.mlmodelc";
inline constexpr std::string_view tablesFile = "tables/tables.safetensors";
inline constexpr std::string_view defaultVoiceFile = "tables/voice-default.safetensors";
inline constexpr std::string_view vocabFile = "tokenizer/vocab.json";
inline constexpr std::string_view mergesFile = "tokenizer/merges.txt";
inline constexpr std::string_view addedTokensFile = "tokenizer/added_tokens.json";

// The four models of the standard capacity.
const std::set<std::string>& requiredModels();

// The language model with the flow and vocoder of the capacity.
std::set<std::string> requiredModels(ChatterboxNanoOutputCapacity capacity);

inline constexpr std::array<std::string_view, 5> auxFiles{tablesFile, defaultVoiceFile, vocabFile,
                                                          mergesFile, addedTokensFile};

}  // namespace ChatterboxNano

}  // namespace sonavex::ModelNames
