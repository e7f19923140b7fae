#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// What the recognizers need to know of a SentencePiece vocabulary piece when they look pieces
// up, split token lists into words, render them as text and clean or repair them.
namespace sonavex::token_text {

// The token's piece; none when the vocabulary lacks the id.
std::optional<std::string_view> pieceOf(const std::unordered_map<int, std::string>& vocabulary,
                                        int token);

// The piece begins a word: it starts with the word-start mark "▁" or a space.
bool startsWord(std::string_view piece);

// The piece without one leading word-start mark or space.
std::string_view withoutWordStart(std::string_view piece);

// The text with every word-start mark turned into a space, as it reads once rendered.
std::string withWordMarksAsSpaces(std::string_view text);

// A non-empty piece made only of punctuation (category P) and symbols (Sm, Sc, Sk, So): a
// mark that stands on its own rather than a word.
bool isPunctuationOrSymbols(std::string_view piece);

// The two texts read the same once lowercased (full mapping, canonical equivalence).
bool equalIgnoringCase(std::string_view first, std::string_view second);

}  // namespace sonavex::token_text
