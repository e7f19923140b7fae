#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// The word-to-phonemes dictionary of the French and Spanish front ends, read once from a JSON
// lexicon cache file and then only read, from any number of threads.
//
// The file is one object: "lower" (required) maps lower-cased words to arrays of phoneme
// strings, "caseSensitive" (optional) maps words as written to the same, and "hAspire"
// (optional) lists the words that begin with an h aspiré. JSON null counts as a missing
// optional member; other members are ignored. Each array is joined without separator into one
// phoneme string (an empty array into the empty string); the strings are kept as they stand,
// stress marks included, and the h-aspiré words as given, without case folding.
class RovizeRudLexicon {
  public:
    using Table = std::unordered_map<std::string, std::string, LexiconWordHash, std::equal_to<>>;
    using WordSet = std::unordered_set<std::string, LexiconWordHash, std::equal_to<>>;

    // The lexicon with no entries.
    RovizeRudLexicon() = default;

    // Reads the file. Any failure (unreadable file, no JSON, "lower" missing, a value of the
    // wrong type) throws RovizeRudError::inputProcessingFailed with "Failed to load lexicon
    // cache <file name>: <cause>".
    explicit RovizeRudLexicon(const std::filesystem::path& file);

    // The shared lexicon with no entries.
    static const RovizeRudLexicon& empty();

    // The word's phoneme string: the case-sensitive entry for the word exactly as written,
    // else the entry for its full Unicode lower-case form, else none.
    std::optional<std::string> lookup(std::string_view word) const;

    const Table& lower() const { return lower_; }
    const Table& caseSensitive() const { return caseSensitive_; }
    const WordSet& hAspireWords() const { return hAspireWords_; }

  private:
    Table lower_;
    Table caseSensitive_;
    WordSet hAspireWords_;
};

}  // namespace sonavex
