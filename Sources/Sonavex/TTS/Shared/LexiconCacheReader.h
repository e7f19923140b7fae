#pragma once

#include <stdexcept>
#include <string_view>

#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// The two tables of a US English lexicon cache file ("us_lexicon_cache.json"), each filtered to
// a synthesizer's tokens.
struct LexiconCacheTables {
    PronunciationLexicon lower;          // keyed by the lower-case word
    PronunciationLexicon caseSensitive;  // keyed by the word as written
};

// A lexicon cache file of the wrong shape; `what()` says what is wrong.
class LexiconCacheShapeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the file's JSON: one object whose members "lower" and "caseSensitive" (both required;
// other members are ignored) map words to arrays of phoneme tokens (strings). Every word stays;
// its tokens are those in `allowedTokens`, in their order, so a word none of whose tokens is
// allowed keeps an empty array. A word given twice keeps its last pronunciation. The tables are
// built as the parser meets them, never through a document of the whole file.
//
// Throws the JSON parser's error for text that is not JSON (ill-formed UTF-8 included), and
// LexiconCacheShapeError for JSON of another shape.
LexiconCacheTables readLexiconCache(std::string_view json, const PhonemeTokenSet& allowedTokens);

}  // namespace sonavex
