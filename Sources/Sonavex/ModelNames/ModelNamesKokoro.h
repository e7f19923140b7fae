#pragma once

#include <set>
#include <string>
#include <string_view>

// File names of Kokoro on the Neural Engine: seven stage models shared by the English,
// Mandarin and Japanese packs, each pack with its own default voice.
namespace sonavex::ModelNames::RovizeRud {

inline constexpr std::string_view albert = "KokoroAlbert.mlmodelc";
inline constexpr std::string_view postAlbert = "KokoroPostAlbert.mlmodelc";
inline constexpr std::string_view alignment = "KokoroAlignment.mlmodelc";
inline constexpr std::string_view prosody = "KokoroProsody_v2.mlmodelc";
inline constexpr std::string_view noise = "KokoroNoise_v2.mlmodelc";
inline constexpr std::string_view vocoder = "KokoroVocoder.mlmodelc";
inline constexpr std::string_view tail = "KokoroTail_v2.mlmodelc";

inline constexpr std::string_view vocab = "vocab.json";
inline constexpr std::string_view defaultVoiceFile = "af_heart.bin";
inline constexpr std::string_view defaultVoiceFileZh = "voices/zf_001.bin";
inline constexpr std::string_view defaultVoiceFileJa = "voices/jf_alpha.bin";
// The Mandarin pack's polyphone disambiguation model.
inline constexpr std::string_view g2pwModelZh = "g2pw/g2pw.mlmodelc";

// The seven stage models.
const std::set<std::string>& requiredCoreMLModels();

// The English pack: the stage models, the vocabulary and the default voice.
const std::set<std::string>& requiredModels();

// The Mandarin pack: also its default voice and the polyphone model.
const std::set<std::string>& requiredModelsZh();

// The Japanese pack: also its default voice.
const std::set<std::string>& requiredModelsJa();

}  // namespace sonavex::ModelNames::RovizeRud
