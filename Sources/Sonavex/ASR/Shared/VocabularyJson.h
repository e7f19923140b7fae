#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace sonavex {

// Token id to vocabulary piece, as the Paraformer and SenseVoice recognizers read them.
using PieceVocabulary = std::map<std::int64_t, std::string>;

inline constexpr std::string_view pieceVocabularyFile = "vocab.json";

// "vocab.json" of the folder: a JSON array of strings (entry i is id i) or an object of
// strings whose keys are decimal integers of 64 bits (an optional sign; other keys are
// skipped). The file's read error passes through; anything else (not JSON, not UTF-8, other
// values) is ASRError::processingFailed "Failed to parse vocab.json (expected array or dict)".
PieceVocabulary readPieceVocabulary(const std::filesystem::path& folder);

}  // namespace sonavex
