#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconEntries.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconToken.h"
#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// The user's readings of Mandarin words, which the Mandarin front end tries before its
// dictionaries: each word (any non-empty string, usually a run of Chinese characters) reads as
// its tokens, pinyin syllables or ready-made bopomofo token strings. An immutable value, shared
// freely between threads. The text format is read by `MandarinCustomLexiconFormat`.
class MandarinCustomLexicon {
  public:
    // One token of a reading: a pinyin syllable or a bopomofo token string.
    using Token = MandarinCustomLexiconToken;
    // The words and their readings, kept in the order they were added.
    using Entries = MandarinCustomLexiconEntries;
    // Words with their tokens as written: "zi4" for a syllable, "@" and the text for bopomofo.
    using TokenStrings =
        std::unordered_map<std::string, std::vector<std::string>, LexiconWordHash, std::equal_to<>>;

    // The longest word found at a position: its length in characters and its tokens, valid as
    // long as the lexicon is.
    struct Match {
        std::size_t length = 0;
        std::span<const Token> tokens;
    };

    // The lexicon without entries.
    MandarinCustomLexicon() = default;

    // Takes the entries as they are. Never fails.
    explicit MandarinCustomLexicon(Entries entries);

    // Converts every token string, word by word in no particular order; the first bad one
    // throws RovizeRudError::inputProcessingFailed with "MandarinCustomLexicon: " and what is
    // wrong: an empty word, a word without tokens, an empty token, a bare "@", a bopomofo
    // character outside `allowedBopomofoCharSet`, pinyin that is not letters and a tone digit
    // 1 to 5, or a syllable `MandarinBopomofoMap::encode` cannot write (erhua off).
    explicit MandarinCustomLexicon(const TokenStrings& entries);

    // The shared lexicon without entries.
    static const MandarinCustomLexicon& empty();

    // The characters a bopomofo token may hold: those of every initial and final symbol, the
    // digits 1 to 5 and the allowed punctuation. Built once, on first use.
    static const std::set<std::string, std::less<>>& allowedBopomofoCharSet();

    // The longest word that starts at `start` in the characters (grapheme clusters), trying
    // lengths from min(characters left, maxKeyCharCount) down to 1. Nothing when the lexicon
    // is empty, `start` is at or past the end, or no word matches.
    std::optional<Match> longestMatch(std::span<const std::string> characters,
                                      std::size_t start) const;

    // A lexicon with the other's entries added, the other's reading winning for a word in both.
    MandarinCustomLexicon merged(const MandarinCustomLexicon& other) const;

    const Entries& entries() const { return entries_; }
    // The largest number of characters (grapheme clusters) of a word; 0 without entries.
    std::size_t maxKeyCharCount() const { return maxKeyCharCount_; }
    std::size_t count() const { return entries_.size(); }
    bool isEmpty() const { return entries_.empty(); }

    bool operator==(const MandarinCustomLexicon&) const = default;

  private:
    Entries entries_;
    std::size_t maxKeyCharCount_ = 0;
};

}  // namespace sonavex
