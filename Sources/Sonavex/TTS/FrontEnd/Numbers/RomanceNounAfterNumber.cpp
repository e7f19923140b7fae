/*
 * Steps over the blanks after a number and sorts what stands there by a chain of tests, each
 * returning at once, so their order is part of the result.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/RomanceNounAfterNumber.h"

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace noun_after_number {

// Longer words are no nouns worth looking up; the bound keeps each look linear.
constexpr std::size_t longestWordBytes = 48;

}  // namespace noun_after_number

NounAfterNumber nounAfterNumber(std::string_view text, std::size_t end) {
    std::size_t index = end;
    while (index < text.size()) {
        const Character character = characterAt(text, index);
        if (!platform::text::isWhiteSpace(character.scalar)) {
            break;
        }
        index += character.length;
    }
    if (index >= text.size()) {
        return {NounAfterNumber::Kind::textEnd, {}};
    }
    const char32_t next = characterAt(text, index).scalar;
    if (next != U'-' && next != U'/' && platform::text::isPunctuation(next)) {
        return {NounAfterNumber::Kind::punctuation, {}};
    }
    // No blank was passed, so whatever stands here is glued to the number. This comes after the
    // punctuation test, or the comma in «21, » would be lost as other.
    if (index == end) {
        return {NounAfterNumber::Kind::other, {}};
    }
    const std::size_t wordStart = index;
    // The bound lets the loop run one letter past 48 bytes, so the test below can tell a word of
    // exactly 48, which is kept, from a longer one, which is refused and not cut short.
    while (index < text.size() && index - wordStart <= noun_after_number::longestWordBytes) {
        const Character character = characterAt(text, index);
        if (!isAlphabetLetter(character.scalar)) {
            break;
        }
        index += character.length;
    }
    if (index == wordStart || index - wordStart > noun_after_number::longestWordBytes) {
        return {NounAfterNumber::Kind::other, {}};
    }
    return {NounAfterNumber::Kind::word,
            platform::text::lowercased(text.substr(wordStart, index - wordStart))};
}

}  // namespace sonavex::Numbers
