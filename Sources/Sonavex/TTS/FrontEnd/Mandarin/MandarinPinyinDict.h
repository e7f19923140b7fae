#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// The reading dictionaries of the Mandarin front end: tone-mark pinyin readings of words of
// several characters (one reading per character) and of single characters (every reading, the
// first the default). Readings are kept exactly as read. An immutable value, shared freely
// between threads.
class MandarinPinyinDict {
  public:
    using Readings = std::vector<std::string>;
    using Phrases = std::unordered_map<std::string, Readings, LexiconWordHash, std::equal_to<>>;
    using Singles = std::unordered_map<std::uint32_t, Readings>;

    // A record of a dictionary file cut short or holding invalid UTF-8; `what()` is
    // "Mandarin G2P dict <part> is truncated".
    class LoadError : public std::runtime_error {
      public:
        explicit LoadError(std::string part);
        // The part of the record that was cut short, such as "singles pinyin payload".
        const std::string& part() const { return part_; }

      private:
        std::string part_;
    };

    // Reads and parses "pinyin_single.bin", then "pinyin_phrases.bin". Read errors pass
    // through unchanged; a bad record throws LoadError.
    static MandarinPinyinDict load(const std::filesystem::path& singlesURL,
                                   const std::filesystem::path& phrasesURL);

    // Records up to the end, no header, little-endian: a 32-bit code point, a reading count,
    // then per reading a length byte and that many bytes of UTF-8. A code point that occurs
    // again replaces the earlier readings.
    static Singles parseSingles(std::string_view data);

    // Records up to the end, no header, little-endian: a 16-bit key length, the key in UTF-8, a
    // reading count, then per reading a length byte and that many bytes of UTF-8. A key that
    // occurs again replaces the earlier readings.
    static Phrases parsePhrases(std::string_view data);

    MandarinPinyinDict(Phrases phrases, Singles singles);

    const Phrases& phrases() const { return phrases_; }
    const Singles& singles() const { return singles_; }
    // The most characters (grapheme clusters) of a phrase key, and at least 1.
    std::size_t maxPhraseCharCount() const { return maxPhraseCharCount_; }

  private:
    Phrases phrases_;
    Singles singles_;
    std::size_t maxPhraseCharCount_ = 1;
};

}  // namespace sonavex
