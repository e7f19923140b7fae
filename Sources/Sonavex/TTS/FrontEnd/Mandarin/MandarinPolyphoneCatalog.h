#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// The characters the g2pW polyphone model decides and the readings it chooses among, read from
// "POLYPHONIC_CHARS.txt": one character and one bopomofo label (its tone as a trailing mark:
// ˊ ˇ ˋ ˙, none for the first tone) per line. The labels sorted by code point are the model's
// classes, a label's index its class index. An immutable value, shared freely between threads.
class MandarinPolyphoneCatalog {
  public:
    using CandidateMap =
        std::unordered_map<std::string, std::vector<std::size_t>, LexiconWordHash, std::equal_to<>>;
    using IndexMap = std::unordered_map<std::string, std::size_t, LexiconWordHash, std::equal_to<>>;

    // A line that cannot be read; `what()` is "POLYPHONIC_CHARS.txt parse error: " and the
    // message.
    class LoadError : public std::runtime_error {
      public:
        static LoadError malformed(const std::string& message);
        const std::string& message() const { return message_; }

      private:
        explicit LoadError(std::string message);
        std::string message_;
    };

    // Lines end at every carriage return and every line feed; each is trimmed of spaces, tabs
    // and the other space separators, and skipped when then empty or starting with "#". The
    // first tab or space splits a line: the first column must be one character (grapheme
    // cluster), the rest, trimmed, is the label (inner spaces kept). The first bad line throws
    // LoadError ("expected '<hanzi><sep><bopomofo>', got '<line>'", "expected single hanzi in
    // column 1, got '<column>'", "empty bopomofo for '<character>'"). Ill-formed UTF-8 reads
    // as U+FFFD.
    explicit MandarinPolyphoneCatalog(std::string_view text);

    // Reads the file as UTF-8 (read and decoding errors pass through unchanged) and parses it.
    static MandarinPolyphoneCatalog load(const std::filesystem::path& fileURL);

    // A label with its tone mark as a digit: a last character ˊ ˇ ˋ ˙ becomes 2, 3, 4, 5, any
    // other last character keeps its place and 1 is appended. Empty text stays empty.
    static std::string toneDigitForm(std::string_view label);

    // The character's label indices in the order of its lines, each once; nothing for a
    // character not in the catalog.
    const std::vector<std::size_t>* candidates(std::string_view character) const;
    // The label at a class index; nothing outside the list.
    std::optional<std::string> bopomofo(std::size_t label) const;
    // The same label through `toneDigitForm`.
    std::optional<std::string> bopomofoDigitForm(std::size_t label) const;

    // Every character, in order of first appearance, each once.
    const std::vector<std::string>& chars() const { return chars_; }
    // Every distinct label, ascending by code point.
    const std::vector<std::string>& labels() const { return labels_; }
    const CandidateMap& candidatesByChar() const { return candidatesByChar_; }
    // A character's index in `chars()`.
    const IndexMap& charIndex() const { return charIndex_; }

  private:
    std::vector<std::string> chars_;
    std::vector<std::string> labels_;
    CandidateMap candidatesByChar_;
    IndexMap charIndex_;
};

}  // namespace sonavex
