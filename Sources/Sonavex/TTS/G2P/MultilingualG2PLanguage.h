#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The languages of the multilingual grapheme-to-phoneme model. The raw value is the language's
// code in the model's prompts ("eng-us", "eng-uk", "spa", "fra", "hin", "ita", "jpn", "por-bz",
// "cmn"); fromString<MultilingualG2PLanguage> reads it exactly.
enum class MultilingualG2PLanguage {
    americanEnglish,
    britishEnglish,
    spanish,
    french,
    hindi,
    italian,
    japanese,
    brazilianPortuguese,
    mandarinChinese,
};

template <>
std::span<const MultilingualG2PLanguage> allCases<MultilingualG2PLanguage>();

// The raw value, which is also the language's code.
std::string_view toString(MultilingualG2PLanguage language);
std::string_view charsiuCode(MultilingualG2PLanguage language);

// What the model's input starts with: "<", the code, ">: " ("<fra>: " for French).
std::string prefix(MultilingualG2PLanguage language);

// The language of a Kokoro voice by the first two characters of its name, case-sensitive
// ("af"/"am" American English, "bf"/"bm" British English, "ef"/"em" Spanish, "ff"/"fm" French,
// "hf"/"hm" Hindi, "if"/"im" Italian, "jf"/"jm" Japanese, "pf"/"pm" Brazilian Portuguese,
// "zf"/"zm" Mandarin); none for a shorter name or another prefix.
std::optional<MultilingualG2PLanguage> fromKokoroVoice(std::string_view voice);

}  // namespace sonavex
