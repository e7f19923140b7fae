#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's scores (see NumberScanner.h for the rule): two counts with a hyphen, a
// dash or a colon between them that the words of their clause, two words around them or a line
// of a tennis match's sets call a game's score. A clause ends at a line break, at "。", "！",
// "？", "，", "、" and "；", and at ".", "!", "?", "," and ";" before white space: a colon does
// not end one, as what follows it is what the words before it name ("The final score: 2-4").
// Pure; any thread.
namespace sonavex::Numbers {

// What the scanner found of a language's ScoreWords in one clause of a text.
struct ScoreClause {
    // The text looked through, told by where it starts in memory and its size.
    const char* text = nullptr;
    std::size_t textSize = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    // Where the first word that names a score ends; none when no such word stands in it.
    std::optional<std::size_t> namingEnd;
    // Whether a word of winning, losing, drawing or leading stands in it.
    bool result = false;
};

// The score at the digit at the offset, none when the pair there is none. `lastClause` is the
// clause looked through last in the same text, if any: a pair inside it is decided by what was
// found there, and a pair in another clause looks through its own and leaves it in its place,
// so that a text read from start to end has each of its clauses looked through once.
std::optional<NumberForm> scoreAt(const ScannedText& text, std::size_t offset,
                                  std::optional<ScoreClause>& lastClause);

}  // namespace sonavex::Numbers
