#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinPinyinNormalizer.h"

#include <utility>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::MandarinPinyinNormalizer {

namespace {

// The base of lower-cased ASCII letters, or nothing when another byte is among them.
std::optional<std::string> asciiBase(std::string_view letters) {
    std::string base(letters);
    for (char& letter : base) {
        if (letter >= 'A' && letter <= 'Z') {
            letter = static_cast<char>(letter - 'A' + 'a');
        } else if (letter < 'a' || letter > 'z') {
            return std::nullopt;
        }
    }
    return base;
}

// The base of any other letters, character by character after full lower-casing, which also
// turns letters such as the Kelvin sign into a to z.
std::optional<std::string> unicodeBase(std::string_view letters) {
    std::string base;
    for (const std::string& character :
         platform::text::graphemeClusters(platform::text::lowercased(letters))) {
        if (character == "\u00FC" || character == "u\u0308") {
            base += 'v';
        } else if (character.size() == 1 && character[0] >= 'a' && character[0] <= 'z') {
            base += character;
        } else {
            return std::nullopt;
        }
    }
    return base;
}

}  // namespace

std::optional<Syllable> parseDigitForm(std::string_view token) {
    // A digit always starts a character of its own, so the last byte being a digit means the
    // last character is that digit; any scalar that could join it fails the letters below.
    if (token.size() < 2 || token.back() < '1' || token.back() > '5') {
        return std::nullopt;
    }
    const std::string_view letters = token.substr(0, token.size() - 1);
    auto base = platform::text::isASCII(letters) ? asciiBase(letters) : unicodeBase(letters);
    if (!base || base->empty()) {
        return std::nullopt;
    }
    return Syllable{std::move(*base), token.back() - '0', false, false};
}

}  // namespace sonavex::MandarinPinyinNormalizer
