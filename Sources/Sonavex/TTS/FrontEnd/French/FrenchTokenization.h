#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Cutting French text into word and punctuation tokens, finding the fixed phrases among them,
// and joining the readings back into one phoneme string. Pure functions.
namespace sonavex::FrenchPhonology {

struct Token {
    // The word, or the single punctuation character.
    std::string text;
    bool isWord = false;
    // Whitespace stood between this token and the one before (or before it at the start).
    bool spaceBefore = false;

    bool operator==(const Token&) const = default;
};

// The tokens of the text, read character by character (grapheme clusters). A word is a run of
// letters, joined to further runs by a single "'" or "-" between letters, and takes one final
// "'" not followed by a letter (l' standing alone). Numbers and "_" are dropped, keeping a
// pending space; any other character that is not whitespace is a token of its own.
std::vector<Token> tokenize(std::string_view text);

// The first fixed phrase (in the table's order) whose words are the lower-cased texts of the
// word tokens from `start` on: the number of tokens it takes and its reading; none when no
// phrase matches there or a punctuation token interrupts.
std::optional<std::pair<std::size_t, std::string>> matchPhrase(const std::vector<Token>& tokens,
                                                               std::size_t start);

// One reading to join: a word's or a punctuation token's, with its token's space flag.
struct JoinPiece {
    bool isWord = false;
    std::string text;
    bool spaceBefore = false;
};

// The readings joined: empty readings are skipped (their space flag carries over to the next
// reading); one space goes before a reading when the output is not empty and either it and the
// previous reading are both words or whitespace stood before it. Punctuation thus sticks to the
// word before it unless the source spaced it, and the output never begins with a space.
std::string join(const std::vector<JoinPiece>& pieces);

}  // namespace sonavex::FrenchPhonology
