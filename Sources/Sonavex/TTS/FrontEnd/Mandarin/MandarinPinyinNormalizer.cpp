#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinNormalizer.h"

#include <array>
#include <utility>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::MandarinPinyinNormalizer {

namespace {

struct ToneMark {
    std::string_view marked;
    char base;
    int tone;  // 0: the letter carries no tone
};

constexpr std::array<ToneMark, 29> kToneMarks = {{
    {"ā", 'a', 1}, {"á", 'a', 2}, {"ǎ", 'a', 3}, {"à", 'a', 4},  //
    {"ē", 'e', 1}, {"é", 'e', 2}, {"ě", 'e', 3}, {"è", 'e', 4},  //
    {"ī", 'i', 1}, {"í", 'i', 2}, {"ǐ", 'i', 3}, {"ì", 'i', 4},  //
    {"ō", 'o', 1}, {"ó", 'o', 2}, {"ǒ", 'o', 3}, {"ò", 'o', 4},  //
    {"ū", 'u', 1}, {"ú", 'u', 2}, {"ǔ", 'u', 3}, {"ù", 'u', 4},  //
    {"ǖ", 'v', 1}, {"ǘ", 'v', 2}, {"ǚ", 'v', 3}, {"ǜ", 'v', 4},  //
    {"ü", 'v', 0}, {"ń", 'n', 2}, {"ň", 'n', 3}, {"ǹ", 'n', 4},  //
    {"ḿ", 'm', 2},
}};

const ToneMark* toneMarkOf(std::string_view character) {
    for (const ToneMark& mark : kToneMarks) {
        if (mark.marked == character) {
            return &mark;
        }
    }
    return nullptr;
}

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

// The syllable read scalar by scalar, which is character by character as long as every scalar
// outside ASCII is one of the marked letters: none of them joins its neighbours. Nothing when
// another scalar appears.
std::optional<Syllable> normalizedByScalars(std::string_view reading) {
    Syllable syllable{{}, 5, false, false};
    std::size_t position = 0;
    while (position < reading.size()) {
        const auto lead = static_cast<unsigned char>(reading[position]);
        if (lead < 0x80) {
            syllable.base += reading[position];
            position += 1;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const ToneMark* mark = toneMarkOf(reading.substr(position, length));
        if (!mark) {
            return std::nullopt;
        }
        syllable.base += mark->base;
        if (mark->tone != 0) {
            syllable.tone = mark->tone;
        }
        position += length;
    }
    return syllable;
}

}  // namespace

Syllable normalize(std::string_view reading) {
    if (platform::text::isASCII(reading)) {
        return Syllable{std::string(reading), 5, false, false};
    }
    if (auto syllable = normalizedByScalars(reading)) {
        return std::move(*syllable);
    }
    Syllable syllable{{}, 5, false, false};
    for (const std::string& character : platform::text::graphemeClusters(reading)) {
        if (const ToneMark* mark = toneMarkOf(character)) {
            syllable.base += mark->base;
            if (mark->tone != 0) {
                syllable.tone = mark->tone;
            }
        } else {
            syllable.base += character;
        }
    }
    return syllable;
}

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
