#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/Shared/IpaPhonemeSymbols.h"
#include "Sonavex/TTS/Shared/PhonemeIdTable.h"

namespace sonavex {

// The input vocabulary of the StyleTTS2 models: 177 symbols (the pad, punctuation, Latin
// letters, IPA letters and marks), each a user-perceived character, whose position is its
// token id. The order is part of the models' interface. No instances; the tables are built
// once, on first use, and are safe to read from any thread.
class StyleTTS2TextCleaner {
  public:
    static constexpr std::string_view padSymbol = "$";
    static constexpr std::string_view punctuation = IpaPhonemeSymbols::punctuation;
    static constexpr std::string_view letters = IpaPhonemeSymbols::letters;
    // 108 characters; the apostrophe with U+0329 below is one of them, the plain apostrophe
    // another.
    static constexpr std::string_view ipaLetters = IpaPhonemeSymbols::ipaLetters;
    static constexpr int vocabularySize = 177;

    // The pad, then the characters of the punctuation, the letters and the IPA letters.
    static const std::vector<std::string>& symbols();

    // Symbol -> id, the symbols in canonical decomposition, so that a character and its
    // canonically equivalent spelling ("c" + U+0327 and "ç") find the same id.
    static const PhonemeIdTable<std::int32_t>::Entries& dictionary();

    // The ids of the text's characters, in order, after 0 (the pad) when `prependPad`; a
    // character not in the table is left out, and with it all of its marks (a letter with a
    // mark the table lacks drops whole). Ill-formed UTF-8 reads as U+FFFD, which is dropped.
    static std::vector<std::int32_t> encode(std::string_view text, bool prependPad);
};

}  // namespace sonavex
