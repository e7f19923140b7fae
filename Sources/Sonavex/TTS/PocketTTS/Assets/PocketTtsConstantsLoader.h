#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsBundle.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoadError.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"

// The one reader of a language pack's `constants_bin` folder. Raw float files hold
// little-endian 32-bit floats, byte count ÷ 4 of them (one to three trailing bytes are
// ignored). Stateless: safe to call from any thread; nothing is kept between calls, so a failed
// load can be repeated once the damaged file is replaced. Failures are LoadErrors, or the file
// system's read error unchanged.
namespace sonavex::PocketTtsConstantsLoader {

// The pack's constants below `languageRoot`/constants_bin, read in this order and stopping at
// the first error: "bos_emb.bin" (32 values), "text_embed_table.bin" (a positive multiple of
// 1,024 values), "tokenizer.model" (its parse failure reported as tokenizerLoadFailed with the
// error's description), then the optional "bos_before_voice.bin".
PocketTtsConstantsBundle load(const std::filesystem::path& languageRoot);

// The voice name with only its letters, numbers and "_" kept, in order: what names its file.
std::string sanitizedVoiceName(std::string_view voiceName);

// A built-in voice from constants_bin/"{name}.safetensors", where the name keeps only its
// letters, numbers and "_" (so it never leaves the folder): a voice with an empty prompt and a
// cache snapshot.
PocketTtsVoiceData loadVoice(std::string_view voiceName, const std::filesystem::path& languageRoot);

// The 1,024 values of "bos_before_voice.bin" in `constantsFolder`, or none when the file is
// absent; a file of another size is an error.
std::optional<std::vector<float>> loadBosBeforeVoiceIfPresent(
    const std::filesystem::path& constantsFolder);

}  // namespace sonavex::PocketTtsConstantsLoader
