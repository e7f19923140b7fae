#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

// The Cohere decoder's vocabulary and the text of its token ids.
namespace sonavex::CohereText {

using Vocabulary = std::unordered_map<std::int64_t, std::string>;

// "vocab.json" of the folder: one JSON object of strings whose keys are token ids in decimal
// (an optional sign; other keys are skipped). Throws the file's read error, the JSON reader's
// error for text that is not JSON, and CohereAsrError::modelNotFound ("Invalid vocab.json
// format") for JSON that is not an object of strings.
Vocabulary loadVocabulary(const std::filesystem::path& folder);

// The byte a piece "<0xHH>" stands for (exactly six characters, two hexadecimal digits).
std::optional<std::uint8_t> parseByteFallback(std::string_view piece);

// The text of the ids: ids below 5, ids without a piece, empty pieces and pieces beginning with
// "<|" are skipped; byte pieces gather into UTF-8 sequences (each ill-formed one becomes
// U+FFFD); every "▁" becomes a space, and spaces and tabs are trimmed from both ends.
std::string convertTokensToText(std::span<const int> ids, const Vocabulary& vocabulary);

}  // namespace sonavex::CohereText
