#pragma once

#include <string>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexicon.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinNormalizer.h"

// A lexicon token of the syllable `base` in `tone`, without erhua.
inline sonavex::MandarinCustomLexicon::Token plainSyllable(const std::string& base, int tone) {
    return sonavex::MandarinCustomLexicon::Token::syllable(
        sonavex::MandarinPinyinNormalizer::Syllable{base, tone, false, false});
}
