/*
 * Decodes UTF-8 at byte offsets and turns digits into ASCII ones and words. characterAt does the
 * decoding for the letter, digit and scalar lookups, so they agree on where a character ends, and
 * previousStart checks its step back against it. appendDigits and groupAfter build on digitAt and
 * return byte offsets, which move by more than one for a digit outside ASCII.
 */
#include "Sonavex/TTS/Shared/EnglishTextScanning.h"

#include <algorithm>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/Shared/SayAsInterpreter.h"

namespace sonavex::EnglishTextNormalizer::detail {

namespace text = platform::text;

std::string hyphensToSpaces(std::string words) {
    std::ranges::replace(words, '-', ' ');
    return words;
}

std::string interpret(std::string_view content, std::string_view kind) {
    return SayAsInterpreter::interpret(content, kind);
}

std::string integerWords(std::string_view digits) {
    return hyphensToSpaces(interpret(digits, "cardinal"));
}

Character characterAt(std::string_view source, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(source[offset]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    // The lead byte gives the length. substr stops at the end of the text, so a sequence cut off
    // there fails the check below and its lead byte counts alone.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::string_view sequence = source.substr(offset, length);
    if (lead < 0xC0 || !text::isWellFormedUTF8(sequence)) {
        return {text::replacementCharacter, 1};
    }
    return {text::firstScalar(sequence), sequence.size()};
}

bool isLetterScalar(char32_t scalar) {
    return scalar < 0x80 ? text::isASCIILetter(static_cast<char>(scalar)) : text::isLetter(scalar);
}

bool isLetterAt(std::string_view source, std::size_t offset) {
    return offset < source.size() && isLetterScalar(characterAt(source, offset).scalar);
}

std::optional<std::pair<char, std::size_t>> digitAt(std::string_view source, std::size_t offset) {
    if (offset >= source.size()) {
        return std::nullopt;
    }
    const Character character = characterAt(source, offset);
    if (character.scalar < 0x80 && !text::isASCIIDigit(static_cast<char>(character.scalar))) {
        return std::nullopt;
    }
    const auto value = text::decimalDigitValue(character.scalar);
    if (!value) {
        return std::nullopt;
    }
    // The Arabic-Indic three, U+0663, gives '3' with length 2.
    return std::pair(static_cast<char>('0' + *value), character.length);
}

std::optional<char32_t> scalarAt(std::string_view source, std::size_t offset) {
    if (offset >= source.size()) {
        return std::nullopt;
    }
    return characterAt(source, offset).scalar;
}

std::size_t previousStart(std::string_view source, std::size_t offset) {
    std::size_t start = offset - 1;
    // Steps back over continuation bytes, four bytes in all at most, the longest UTF-8 character.
    while (start > 0 && offset - start < 4 &&
           (static_cast<unsigned char>(source[start]) & 0xC0) == 0x80) {
        --start;
    }
    // The start counts only if its character ends exactly at the offset. In "a" followed by a
    // stray 0x80, offset 2 leads back to 0, but "a" ends at 1, so the stray byte at 1 is the
    // answer.
    return start + characterAt(source, start).length == offset ? start : offset - 1;
}

std::optional<char32_t> scalarBefore(std::string_view source, std::size_t offset) {
    if (offset == 0) {
        return std::nullopt;
    }
    const std::size_t start = previousStart(source, offset);
    // A lone byte from 0x80 up is not decoded forward, since a lead byte just before the offset
    // would take in bytes that stand after it.
    return start + 1 == offset && static_cast<unsigned char>(source[start]) >= 0x80
               ? text::replacementCharacter
               : characterAt(source, start).scalar;
}

bool isDigitScalar(char32_t scalar) {
    return text::decimalDigitValue(scalar).has_value();
}

std::size_t appendDigits(std::string_view source, std::size_t offset, std::string& digits) {
    while (const auto digit = digitAt(source, offset)) {
        digits += digit->first;
        offset += digit->second;
    }
    return offset;
}

std::optional<std::size_t> groupAfter(std::string_view source, std::size_t offset,
                                      std::size_t separatorLength, std::string& digits) {
    std::string group;
    std::size_t end = offset + separatorLength;
    // Reads up to four digits so that a fourth shows: after the comma, "1,000" gives three and
    // passes, "1,0000" gives four and fails. The caller's digits change only on success.
    while (group.size() < 4) {
        const auto digit = digitAt(source, end);
        if (!digit) {
            break;
        }
        group += digit->first;
        end += digit->second;
    }
    if (group.size() != 3) {
        return std::nullopt;
    }
    digits += group;
    return end;
}

}  // namespace sonavex::EnglishTextNormalizer::detail
