/*
 * Cuts English text into words and separate marks, leaving letter case as it is.
 * normalizeApostrophes turns typographic apostrophes into the plain one, and has to run before
 * splitWords wherever such marks may occur, because splitWords compares with the plain mark alone.
 * splitWords walks grapheme clusters, gathers a word in one buffer and empties it whenever white
 * space or a separate mark ends the word.
 */
#include "Sonavex/TTS/RovizeRud/G2P/English/RovizeRudEnglishWordSplitter.h"

#include <algorithm>
#include <array>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::RovizeRudEnglishWordSplitter {

namespace {

namespace text = platform::text;

constexpr std::array<std::string_view, 3> smartApostrophes = {"\u2019", "\u2018", "\u02BC"};
constexpr std::array<std::string_view, 6> knownLeadingApostropheWords = {
    "'cause", "'em", "'til", "'tis", "'twas", "'twere"};

bool isLetter(std::string_view character) {
    return text::isLetter(text::firstScalar(character));
}

bool isLetterOrNumber(std::string_view character) {
    const char32_t scalar = text::firstScalar(character);
    return text::isLetter(scalar) || text::hasNumericType(scalar);
}

// True when the letters after the apostrophe spell, in any case, exactly one of the listed words:
// 'Twas matches, 'twasn does not. Reading stops once past 8 bytes, which already exceeds the
// longest listed word, 'twere, at 6.
bool startsKnownLeadingApostropheWord(const std::vector<std::string>& characters,
                                      std::size_t position) {
    if (position + 1 >= characters.size() || !isLetter(characters[position + 1])) {
        return false;
    }
    std::string word = "'";
    for (std::size_t index = position + 1;
         index < characters.size() && isLetter(characters[index]) && word.size() <= 8; ++index) {
        word += characters[index];
    }
    const std::string lowered = text::lowercased(word);
    return std::ranges::find(knownLeadingApostropheWords, lowered) !=
           knownLeadingApostropheWords.end();
}

}  // namespace

std::string normalizeApostrophes(std::string_view source) {
    std::string normalized;
    normalized.reserve(source.size());
    std::size_t index = 0;
    while (index < source.size()) {
        const auto smart = std::ranges::find_if(smartApostrophes, [&](std::string_view mark) {
            return source.substr(index).starts_with(mark);
        });
        if (smart != smartApostrophes.end()) {
            normalized += '\'';
            index += smart->size();
        } else {
            // Copying byte by byte keeps other characters intact, since in UTF-8 a mark cannot
            // match from the middle of another character.
            normalized += source[index++];
        }
    }
    return normalized;
}

std::vector<std::string> splitWords(std::string_view source) {
    const std::vector<std::string> characters = text::graphemeClusters(source);
    std::vector<std::string> words;
    std::string current;
    const auto flush = [&] {
        if (!current.empty()) {
            words.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next word.
            current.clear();
        }
    };
    for (std::size_t index = 0; index < characters.size(); ++index) {
        const std::string& character = characters[index];
        if (text::isWhiteSpace(text::firstScalar(character))) {
            flush();
        } else if (character == "'") {
            const bool nextIsAlphanumeric =
                index + 1 < characters.size() && isLetterOrNumber(characters[index + 1]);
            // An apostrophe inside a word stays, so don't is one word, while dogs' before a space
            // gives dogs and a separate mark.
            if (!current.empty() && nextIsAlphanumeric) {
                current += character;
            } else if (!current.empty()) {
                flush();
                words.push_back(character);
            } else if (startsKnownLeadingApostropheWord(characters, index)) {
                current = character;
            } else {
                // Also reached for '90s, which gives the mark and then 90s.
                words.push_back(character);
            }
        } else if (character == "-" || isLetterOrNumber(character)) {
            // Hyphens count wherever they stand: well-known stays whole, and a hyphen between
            // spaces is a word of its own.
            current += character;
        } else {
            flush();
            words.push_back(character);
        }
    }
    flush();
    return words;
}

}  // namespace sonavex::RovizeRudEnglishWordSplitter
