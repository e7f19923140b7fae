#pragma once

// The files and tables of a multilingual Chatterbox repository for tests, at the sizes the models
// require: a character-level tokenizer, embedding tables whose every element differs, and a voice
// of c conditioning rows and P prompt tokens.

#include <cstdint>
#include <filesystem>
#include <string>

#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"

namespace testsupport::chatterbox {

// A tokenizer JSON: "[UNK]" 1, "[SPACE]" 2, the letters a … z as 10 … 35, ". , ! ? '" as
// 40 … 44, and the 18 supported language tags ("[ar]" … "[tr]", sorted) as added tokens 100 …
// 117. No merges: every letter is one id.
std::string multilingualTokenizerJson();
// The id of "[code]".
std::int32_t languageTagId(const std::string& code);

// The four tables at their least sizes; element (r, k) of each is distinct.
sonavex::ChatterboxTables multilingualTables();
// c rows of conditioning, P prompt tokens 1 … P, 2P prompt frames and 192 embedding values.
sonavex::ChatterboxTables::Voice multilingualVoice(std::int64_t conditioningRows = 34,
                                                   std::int64_t promptTokens = 3);

// Writes the tables file to `path`: float16 zeros (their values do not matter where they are
// read from files), of which only the header is written (testsupport::writeZeroSafetensors).
void writeMultilingualTablesFile(const std::filesystem::path& path);
// The safetensors bytes of the voice.
std::string multilingualVoiceFile(std::int64_t conditioningRows = 34,
                                  std::int64_t promptTokens = 3);

}  // namespace testsupport::chatterbox
