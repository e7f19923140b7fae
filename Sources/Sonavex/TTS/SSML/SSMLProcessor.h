#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/SSML/SSMLProcessingResult.h"

// Turns text with a small SSML subset into plain text plus phonetic overrides: sub becomes its
// alias, say-as the interpreter's words, phoneme its content with its pronunciation recorded.
// Any other markup stays as written. Never fails; pure functions, any thread.
namespace sonavex::SSMLProcessor {

SSMLProcessingResult process(std::string_view text);

// The complete words before byte `index` of the text. A word is a run of letters, characters
// of numeric type, apostrophes (U+0027, U+02BC, U+201B, U+2035, U+2032; not U+2019) and emoji
// (a character with a scalar of the Emoji or Emoji_Presentation property); a word still open at
// the index is not counted. An index inside a character (a user-perceived one, or a byte
// sequence that is no UTF-8 and reads as U+FFFD) counts the words before that character.
std::size_t countWordsBeforeIndex(std::string_view text, std::size_t index);

// A ph value trimmed of white space other than line breaks, split at blanks when it holds one,
// else as one token (an empty value gives one empty token).
std::vector<std::string> tokenizePhonemes(std::string_view ph);

}  // namespace sonavex::SSMLProcessor
