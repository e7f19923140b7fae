#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/Text/ASCIICharacters.h"

// How the scanner finds the words of a language's tables (ScoreWords.h, OutOfWords.h,
// PairWords.h) in running text: a word of an alphabet whole and in any ASCII letter case,
// a word of a script written without blanks (ideographs, kana) wherever it starts, save inside
// a longer word the table names. Pure functions; any thread.
namespace sonavex::Numbers {

// Whether the text as written is the word, given in lower case, in any ASCII letter case. Inline:
// the tables' words are compared one after another, and most differ in length at once.
inline bool equalsInLowerCase(std::string_view written, std::string_view lowered) {
    return written.size() == lowered.size() &&
           std::ranges::equal(written, lowered, [](char letter, char lower) {
               return platform::text::asciiLowercased(letter) == lower;
           });
}

// Whether the list holds the word in any ASCII letter case ("Won" is "won").
bool listsWord(std::span<const std::string_view> list, std::string_view word);

// Whether the word is written in an alphabet, and so counts only whole.
bool isAlphabetWord(std::string_view word);

// The word of the list written without blanks that starts at the offset, when none of the
// longer `holding` words stands around it there ("对比分析" holds 比分); none else.
std::optional<std::string_view> unspacedWordAt(std::string_view text, std::size_t offset,
                                               std::span<const std::string_view> list,
                                               std::span<const std::string_view> holding);

// Whether the text starts, or ends, with one of the words as they are written.
bool startsWithAny(std::string_view text, std::span<const std::string_view> words);
bool endsWithAny(std::string_view text, std::span<const std::string_view> words);

// A long list of words, sorted once, that a text is asked to start with: the text is compared
// with the few words next to it in the order, not with every word (a Chinese number asks after
// it for one of some hundred and fifty measure words).
class SortedWords {
  public:
    explicit SortedWords(std::span<const std::string_view> words);

    // Whether the text starts with one of the words as they are written (startsWithAny).
    bool startsAny(std::string_view text) const;

  private:
    std::vector<std::string_view> sorted_;
};

// Where the text before the offset ends once the blanks on its line are passed over.
std::size_t endPastBlanks(std::string_view text, std::size_t offset);

// The word of letters that ends at the offset, past the blanks before it; empty when something
// else stands there. Its letters as written and where they start.
struct LetterWord {
    std::string_view word;
    std::size_t start = 0;
};
LetterWord letterWordBefore(std::string_view text, std::size_t offset);

// Whether the word that starts at the offset opens its sentence: the text's or a line's start, or
// the end of a sentence, past the blanks before it.
bool opensSentence(std::string_view text, std::size_t offset);

}  // namespace sonavex::Numbers
