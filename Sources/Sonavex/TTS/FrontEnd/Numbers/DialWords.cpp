#include "Sonavex/TTS/FrontEnd/Numbers/DialWords.h"

#include <algorithm>

namespace sonavex::Numbers {

namespace dial_words {

// "Y" among them: "GYM" and "SKY" are read as words.
bool isVowel(char letter) {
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

char lowercased(char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

}  // namespace dial_words

std::string dialWordAsSaid(std::string_view written) {
    std::string said(written);
    if (std::ranges::any_of(written, dial_words::isVowel)) {
        std::ranges::transform(said, said.begin(), dial_words::lowercased);
    }
    return said;
}

}  // namespace sonavex::Numbers
