#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "Sonavex/ASR/Shared/Tokenizer.h"

namespace sonavex {

// What the multilingual tokenizer makes of an id sequence.
struct NemotronMultilingualDecoded {
    // The transcript without language tags.
    std::string text;
    // The code of the first language tag with a known piece, without its angle brackets.
    std::optional<std::string> detectedLanguage;

    bool operator==(const NemotronMultilingualDecoded&) const = default;
};

// The multilingual streaming transducer's vocabulary ("tokenizer.json"), which besides
// SentencePiece pieces holds language tags: tokens whose piece is a language code in angle
// brackets, named by the configuration's langTagTokenIds. Tags never reach the text; the first
// one names the detected language.
//
// Immutable once made: shared by every recognizer of a shared model set and read from their
// threads at once.
class NemotronMultilingualTokenizer {
  public:
    // Reads the vocabulary as Tokenizer does, and throws what it throws.
    NemotronMultilingualTokenizer(const std::filesystem::path& vocabPath,
                                  std::set<std::int64_t> langTagTokenIds);

    const Tokenizer& base() const { return base_; }
    const std::set<std::int64_t>& langTagTokenIds() const { return langTagTokenIds_; }

    // The pieces of the ids that are not tags, "▁" as a space, spaces and tabs (not line
    // breaks) trimmed from both ends and runs of spaces made one; ids without a piece give
    // nothing.
    NemotronMultilingualDecoded decode(std::span<const std::int64_t> ids) const;

    // The id's piece as stored, "▁" included.
    std::optional<std::string> rawToken(std::int64_t id) const;

    // The tag token whose piece is exactly "<" + language + ">" (case-sensitive).
    std::optional<std::int64_t> langTagTokenId(std::string_view language) const;

    // The text without a leading "<" and a trailing ">" when it has both and at least two
    // characters: "<fr>" gives "fr", "<>" the empty text, "<" and "<fr" stay as they are.
    static std::string stripAngleBrackets(std::string_view text);

  private:
    Tokenizer base_;
    std::set<std::int64_t> langTagTokenIds_;
};

}  // namespace sonavex
