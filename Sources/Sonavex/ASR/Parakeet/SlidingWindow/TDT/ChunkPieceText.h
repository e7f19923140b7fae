#pragma once

#include <optional>
#include <string_view>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"

// What the long-audio path needs to know of a vocabulary piece when it joins, cleans and
// repairs token lists.
namespace sonavex::chunk_text {

// The token's piece; none when the vocabulary lacks the id.
std::optional<std::string_view> pieceOf(const TokenVocabulary& vocabulary, int token);

// The piece begins a word: it starts with the word-start mark "▁" or a space.
bool startsWord(std::string_view piece);

// The piece without one leading word-start mark or space.
std::string_view withoutWordStart(std::string_view piece);

// A non-empty piece made only of punctuation (category P) and symbols (Sm, Sc, Sk, So): a
// mark that stands on its own rather than a word.
bool isPunctuationOrSymbols(std::string_view piece);

// The two texts read the same once lowercased (full mapping, canonical equivalence).
bool equalIgnoringCase(std::string_view first, std::string_view second);

}  // namespace sonavex::chunk_text
