/*
 * Finds the cut in one forward scan over the character boundaries in the upper half of the bound.
 * firstPiece moves both ends of that span onto whole characters, then slides a pair of
 * neighbouring characters along it and remembers the latest boundary of each kind. Carrying the
 * second character over as the next first one means each is decoded and looked up once.
 */
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTextCuts.h"

#include <cstdint>

#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::JapaneseTextCuts {

namespace {

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::size_t encodedLength(char32_t scalar) {
    return scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
}

bool isSentenceFinal(char32_t scalar) {
    return scalar == U'。' || scalar == U'！' || scalar == U'？' || scalar == U'!' ||
           scalar == U'?';
}

}  // namespace

Piece firstPiece(std::string_view text, const JapaneseMecabDictionary& dictionary,
                 std::size_t bound) {
    if (text.size() <= bound) {
        return {text.size(), false};
    }
    // The boundaries of the span: the last character boundary at or before the bound, and the
    // first at or after its half. The text goes on past both.
    std::size_t last = bound;
    // The index is in range because the text is longer than the bound. With three-byte characters
    // and a bound of 8, last moves back from 8 to 6 and boundary forward from 4 to 6.
    while (last > 0 && isContinuationByte(text[last])) {
        --last;
    }
    std::size_t boundary = bound / 2;
    while (boundary < last && isContinuationByte(text[boundary])) {
        ++boundary;
    }
    // Needs boundary above zero, or the subtraction wraps; a bound of at least 8 starts it at 4 or
    // later.
    std::size_t previousStart = boundary - 1;
    while (previousStart > 0 && isContinuationByte(text[previousStart])) {
        --previousStart;
    }

    char32_t before = platform::text::firstScalar(text.substr(previousStart));
    bool beforeIsWhiteSpace = platform::text::isWhiteSpace(before);
    std::uint32_t beforeCategories = dictionary.charInfo(before).typeMask;
    // Zero stands for not found, which no real candidate can be, since the scan starts past the
    // first byte.
    std::size_t nextToWhiteSpace = 0;
    std::size_t afterSentence = 0;
    std::size_t betweenCategories = 0;
    while (boundary <= last) {
        const char32_t after = platform::text::firstScalar(text.substr(boundary));
        const bool afterIsWhiteSpace = platform::text::isWhiteSpace(after);
        const std::uint32_t afterCategories = dictionary.charInfo(after).typeMask;
        if (beforeIsWhiteSpace || afterIsWhiteSpace) {
            nextToWhiteSpace = boundary;
        } else if ((beforeCategories & afterCategories) == 0) {
            betweenCategories = boundary;
            if (isSentenceFinal(before)) {
                afterSentence = boundary;
            }
        }
        before = after;
        beforeIsWhiteSpace = afterIsWhiteSpace;
        beforeCategories = afterCategories;
        boundary += encodedLength(after);
    }
    // The order sets the priority, whatever the positions: white space at 2100 wins over a
    // sentence end at 4000.
    for (const std::size_t found : {nextToWhiteSpace, afterSentence, betweenCategories}) {
        if (found > 0) {
            return {found, false};
        }
    }
    return {last, true};
}

}  // namespace sonavex::JapaneseTextCuts
