/*
 * Picks the letter case in which a word is handed on: one vowel anywhere lowers the whole word,
 * otherwise it comes back unchanged, as an empty one does.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/DialWords.h"

#include <algorithm>

#include "Platform/Text/ASCIICharacters.h"

namespace sonavex::Numbers {

namespace dial_words {
namespace {

// "Y" among them: "GYM" and "SKY" are read as words.
bool isVowel(char letter) {
    // Works on single bytes, so only ASCII vowels count: no byte of a UTF-8 "É" matches a case
    // here.
    switch (letter) {
        case 'A':
        case 'E':
        case 'I':
        case 'O':
        case 'U':
        case 'Y':
        case 'a':
        case 'e':
        case 'i':
        case 'o':
        case 'u':
        case 'y':
            return true;
        default:
            return false;
    }
}

}  // namespace
}  // namespace dial_words

bool holdsVowel(std::string_view letters) {
    return std::ranges::any_of(letters, dial_words::isVowel);
}

std::string dialWordAsSaid(std::string_view written) {
    std::string said(written);
    if (holdsVowel(written)) {
        std::ranges::transform(said, said.begin(), platform::text::asciiLowercased);
    }
    return said;
}

}  // namespace sonavex::Numbers
