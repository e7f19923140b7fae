#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSpeakerReprojection.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

// Reading the speaker projection a language pack offers voice cloning with the shared Mimi
// encoder: "encoder_recover_pinv.bin" in the repository root (two folders above the language
// root) and "speaker_proj_weight.bin" in the pack's constants_bin, 32,768 little-endian floats
// each. Problems never fail: they give no projection, with the warnings below.
namespace sonavex::PocketTtsSpeakerProjectionFiles {

// The file's `expectedCount` floats; none silently when it cannot be read, none with the
// warning "PocketTTS projection file {name} has {n} bytes, expected {m}; ignoring." when its size
// is not exactly expectedCount × 4 bytes.
std::optional<std::vector<float>> loadFloatBin(const std::filesystem::path& file,
                                               std::int64_t expectedCount, const AppLogger& logger);

// Both matrices (the pseudo-inverse read first, the target projection only when it read), or
// none after one warning that depends on the language: none for English, the pack-local encoder's
// for the other 6-layer packs, the missing assets' for the 24-layer packs.
std::optional<PocketTtsVoiceCloner::SpeakerProjection> loadSpeakerProjection(
    PocketTtsLanguage language, const std::filesystem::path& languageRoot, const AppLogger& logger);

}  // namespace sonavex::PocketTtsSpeakerProjectionFiles
