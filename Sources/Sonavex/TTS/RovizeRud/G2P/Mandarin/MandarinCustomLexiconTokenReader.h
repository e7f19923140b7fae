#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinCustomLexicon.h"
#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// Turns the token strings of a custom lexicon into tokens, remembering each distinct string
// it has read, so that a lexicon repeating the same syllables validates each once. One reader
// serves one lexicon being built, on one thread.
class MandarinCustomLexiconTokenReader {
  public:
    // "@" and bopomofo text, each of its characters in
    // `MandarinCustomLexicon::allowedBopomofoCharSet`, or pinyin letters with a tone digit that
    // `MandarinBopomofoMap::encode` can write with erhua off. A bad token throws
    // RovizeRudError::inputProcessingFailed naming the word: "MandarinCustomLexicon: '<word>'
    // has an empty token", "... has a bare '@' token", "... bopomofo token contains char '<c>'
    // that is not in the v1.1-zh vocab", "... has invalid pinyin token '<token>' (expected
    // base+tone-digit, e.g. 'zi4')" or "... token '<token>' parsed but MandarinBopomofoMap can't
    // encode it". The token read is the reader's own, valid as long as the reader.
    const MandarinCustomLexicon::Token& read(std::string_view token, std::string_view word);

  private:
    std::unordered_map<std::string, MandarinCustomLexicon::Token, LexiconWordHash, std::equal_to<>>
        known_;
};

}  // namespace sonavex
