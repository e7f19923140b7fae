/*
 * Converts between UTF-8 and UTF-16 and answers questions about positions and characters in UTF-16
 * text. Both conversions decode one scalar at a time and write it in the other form, with U+FFFD
 * standing in for malformed input, so neither reports an error. Counting characters takes a short
 * path for ASCII and otherwise walks ICU's character boundaries, where a failure is thrown.
 */
#include "Platform/Text/UTF16.h"

#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "Platform/Text/CharacterBreaks.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

namespace {

bool isASCII(std::u16string_view text) {
    for (const char16_t unit : text) {
        if (unit >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::u16string utf16(std::string_view utf8) {
    std::u16string text;
    // Enough for any input: one to three bytes give at most one unit, and four bytes give two.
    text.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::ptrdiff_t>(utf8.size());
    std::ptrdiff_t index = 0;
    while (index < length) {
        UChar32 scalar = 0;
        U8_NEXT_OR_FFFD(bytes, index, length, scalar);
        // Scalars past U+FFFF need two units: U+1F600 becomes 0xD83D 0xDE00.
        if (U_IS_BMP(scalar)) {
            text.push_back(static_cast<char16_t>(scalar));
        } else {
            text.push_back(static_cast<char16_t>(U16_LEAD(scalar)));
            text.push_back(static_cast<char16_t>(U16_TRAIL(scalar)));
        }
    }
    return text;
}

std::string utf8(std::u16string_view utf16) {
    std::string text;
    text.reserve(utf16.size());
    const char16_t* units = utf16.data();
    const auto length = static_cast<std::int32_t>(utf16.size());
    std::int32_t index = 0;
    while (index < length) {
        UChar32 scalar = 0;
        U16_NEXT(units, index, length, scalar);
        // U16_NEXT joins a proper pair into one scalar, so a surrogate that comes out here had no
        // partner.
        if (U_IS_SURROGATE(scalar)) {
            scalar = replacementCharacter;
        }
        char bytes[U8_MAX_LENGTH];
        std::int32_t written = 0;
        U8_APPEND_UNSAFE(bytes, written, scalar);
        text.append(bytes, static_cast<std::size_t>(written));
    }
    return text;
}

std::size_t graphemeClusterCount(std::u16string_view utf16) {
    if (isASCII(utf16)) {
        // Every unit is a character of its own except a line feed after a carriage return.
        std::size_t count = utf16.size();
        // Starts at 1 so that the unit before can be read. "a\r\nb" has 4 units and counts as 3.
        for (std::size_t index = 1; index < utf16.size(); ++index) {
            if (utf16[index] == u'\n' && utf16[index - 1] == u'\r') {
                --count;
            }
        }
        return count;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext =
        utext_openUChars(nullptr, utf16.data(), static_cast<int64_t>(utf16.size()), &status);
    const std::unique_ptr<UText, decltype(&utext_close)> closer(utext, &utext_close);
    icu::BreakIterator& iterator = characterBreakIterator();
    iterator.setText(utext, status);
    // One check covers both calls, since ICU functions do nothing when handed a status that
    // already holds a failure.
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot split text into characters: ") +
                                 u_errorName(status));
    }
    std::size_t count = 0;
    iterator.first();
    // The boundary at 0 is not counted; each later one ends a character, so empty text gives 0.
    while (iterator.next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

bool splitsSurrogatePair(std::u16string_view utf16, std::size_t offset) {
    // The bounds come first because both neighbours of the cut are read; a cut at either end
    // splits nothing.
    return offset > 0 && offset < utf16.size() && isLeadingSurrogate(utf16[offset - 1]) &&
           isTrailingSurrogate(utf16[offset]);
}

}  // namespace platform::text
