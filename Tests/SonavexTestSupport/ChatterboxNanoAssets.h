#pragma once

// The files of a Chatterbox Nano repository for tests, at the sizes the models require: a
// byte-level tokenizer of a few entries, the two embedding tables, and a voice of c conditioning
// rows and P prompt tokens.

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport::chatterboxnano {

// "vocab.json": the letters a … z as 10 … 35, "Ġ" (a space) as 1, "." as 2; "he" 40.
std::string nanoVocabJson();
// "merges.txt": a version line and "h e".
std::string nanoMergesText();
// "added_tokens.json": "<|endoftext|>" 50256.
std::string nanoAddedTokensJson();

// Writes "tables/tables.safetensors" to `path`: float16 zeros, 768 wide, of the given rows. The
// real size runs to 87 MB, of which only the header is written (testsupport::writeZeroSafetensors).
void writeNanoTablesFile(const std::filesystem::path& path, std::int64_t textRows = 50276,
                         std::int64_t speechRows = 6563);
// "tables/voice-default.safetensors": c conditioning rows 768 wide, prompt tokens 1 … P, the
// given prompt frames (2P when negative) of 80 bins, and 192 embedding values.
std::string nanoVoiceFile(std::int64_t conditioningRows = 20, std::int64_t promptTokens = 3,
                          std::int64_t promptFrames = -1);

}  // namespace testsupport::chatterboxnano
