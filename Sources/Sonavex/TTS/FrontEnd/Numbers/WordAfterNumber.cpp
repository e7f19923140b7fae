#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace word_after_number {
namespace {

// Longer words are no nouns, scale words or units worth looking up; the bound keeps each look
// linear.
constexpr std::size_t longestWordBytes = 48;

}  // namespace
}  // namespace word_after_number

WordAfterNumber wordAfterNumber(std::string_view text, std::size_t end) {
    using Kind = WordAfterNumber::Kind;
    std::size_t index = end;
    while (index < text.size()) {
        // A space with no mark after it, the blank after nearly every number, is told from its
        // bytes.
        if (text[index] == ' ' &&
            (index + 1 == text.size() || static_cast<unsigned char>(text[index + 1]) < 0x80)) {
            ++index;
            continue;
        }
        const Character character = characterAt(text, index);
        if (isLineBreak(character.scalar)) {
            return {Kind::lineBreak, index, {}};
        }
        if (!platform::text::isWhiteSpace(character.scalar)) {
            break;
        }
        index += character.length;
    }
    if (index >= text.size()) {
        return {Kind::textEnd, index, {}};
    }
    // An ASCII letter, the first of most words after a number, is no punctuation.
    if (!platform::text::isASCIILetter(text[index])) {
        const char32_t next = characterAt(text, index).scalar;
        if (next != U'-' && next != U'/' && platform::text::isPunctuation(next)) {
            return {Kind::punctuation, index, {}};
        }
    }
    const std::size_t start = index;
    while (index < text.size() && index - start <= word_after_number::longestWordBytes) {
        // ASCII letters, the most frequent, are told at once.
        const char byte = text[index];
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
            ++index;
            continue;
        }
        const Character character = characterAt(text, index);
        if (!isAlphabetLetter(character.scalar)) {
            break;
        }
        index += character.length;
    }
    if (index == start || index - start > word_after_number::longestWordBytes) {
        return {Kind::other, start, {}};
    }
    return {Kind::word, start, text.substr(start, index - start)};
}

std::string lowercaseWord(std::string_view word) {
    for (std::size_t at = 0; at < word.size();) {
        const Character letter = characterAt(word, at);
        // Lower-case ASCII and Latin-1 letters are answered without a property lookup.
        const bool lower =
            (letter.scalar >= U'a' && letter.scalar <= U'z') ||
            (letter.scalar >= 0xDF && letter.scalar <= 0xFF && letter.scalar != 0xF7);
        if (!lower &&
            (letter.scalar < 0x80 ? letter.scalar >= U'A' && letter.scalar <= U'Z'
                                  : platform::text::hasUppercaseProperty(letter.scalar))) {
            return platform::text::lowercased(word);
        }
        at += letter.length;
    }
    return std::string(word);
}

}  // namespace sonavex::Numbers
