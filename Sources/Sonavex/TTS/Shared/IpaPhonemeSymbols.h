#pragma once

#include <cstddef>
#include <string_view>

// The phoneme symbols the StyleTTS2 and Tessaro models were both trained on, in id order after
// each model's pad (id 0): 16 punctuation marks ending with the space (ids 1-16), the Latin
// capitals and small letters (17-68), then the IPA letters and marks (from 69). The models
// read the same 177 scalars two ways: Tessaro's pad is "_" and it takes every scalar as a
// symbol (178 symbols: the apostrophe at 174 and again at 176, U+0329 at 175, U+1D7B at 177);
// StyleTTS2's pad is "$" and it takes every user-perceived character as a symbol, so the
// apostrophe with U+0329 below is one symbol, 174, the plain apostrophe 175 and U+1D7B 176
// (177 symbols). The order is part of both models' interface.
namespace sonavex::IpaPhonemeSymbols {

inline constexpr std::string_view punctuation = ";:,.!?¡¿—…\"«»“” ";
inline constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view ipaLetters =
    "ɑɐɒæɓʙβɔɕçɗɖðʤəɘɚɛɜɝɞɟʄɡɠɢʛɦɧħɥʜɨɪʝɭɬɫɮʟɱɯɰŋɳɲɴøɵɸθœɶʘɹɺɾɻʀʁɽʂʃʈʧʉʊʋⱱʌɣɤʍχʎʏʑʐʒʔʡʕʢǀǁǂǃˈˌː"
    "ˑʼʴʰʱʲʷˠˤ˞↓↑→↗↘'̩'ᵻ";

// The number of scalars of well-formed UTF-8: its bytes that are no continuation byte.
constexpr std::size_t scalarCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char byte : utf8) {
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

static_assert(scalarCount(punctuation) == 16);
static_assert(scalarCount(letters) == 52);
static_assert(scalarCount(ipaLetters) == 109);

}  // namespace sonavex::IpaPhonemeSymbols
