#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::spelling {

// A stretch of UTF-8 text: its first byte and its length in bytes.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;

    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A dictionary that cannot be opened: its files are missing or unreadable. The message names
// the files looked for.
class SpellCheckerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Checks the spelling of text in one language, the way the desktop's shared spell checker
// does: words are found by the Unicode word rules (so "don't" and "U.S." are single words),
// only words holding letters are checked (numbers and punctuation never are), and a word
// counts as spelled correctly in any of the capitalisations the dictionary allows ("Paris",
// "hello", "Hello" and "HELLO"). Safe to call from several threads; calls are served one at a
// time.
class SpellChecker {
  public:
    // Opens the Hunspell dictionary `name` ("en_US" is "en_US.aff" and "en_US.dic") in
    // `folder`; the system's dictionaries live in "/usr/share/hunspell". The checker serves
    // the dictionary's language, the part of the name before "_" ("en"). Throws
    // SpellCheckerError naming the files when either is missing or unreadable.
    explicit SpellChecker(std::string_view name = "en_US",
                          const std::filesystem::path& folder = "/usr/share/hunspell");
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // The language this checker serves, such as "en".
    const std::string& language() const noexcept;

    // The first misspelled word of `text` that begins at or after the byte `start`, or none
    // when every word from there on is known. With `wrap`, the words before `start` are
    // checked afterwards, from the beginning. Ill-formed bytes never belong to a word. Throws
    // std::invalid_argument when `language` is not the one this checker serves.
    std::optional<TextRange> firstMisspelledRange(std::string_view text, std::size_t start,
                                                  std::string_view language, bool wrap) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::spelling
