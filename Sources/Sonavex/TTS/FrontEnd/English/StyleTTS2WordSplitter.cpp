/*
 * Cuts text into tokens by sorting each character into one of three kinds and letting a small
 * state machine in splitWords gather runs of word characters. Both public functions take a
 * byte-wise path for pure ASCII and decode Unicode scalars otherwise, with the same result for the
 * same characters. The results are views, so the caller's buffer must outlive them.
 */
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2WordSplitter.h"

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::StyleTTS2WordSplitter {

namespace {

namespace text = platform::text;

// What a character does to the split: whiteSpace closes the open word and yields nothing, wordPart
// opens or extends a word, other closes the word and becomes a token itself.
enum class StyleCharacterKind { whiteSpace, wordPart, other };

// The ASCII classes agree with the Unicode properties on ASCII bytes.
constexpr StyleCharacterKind styleKindOfASCII(char byte) {
    if (text::isASCIIWhiteSpace(byte)) {
        return StyleCharacterKind::whiteSpace;
    }
    return text::isASCIILetter(byte) || text::isASCIIDigit(byte) || byte == '\'' || byte == '-'
               ? StyleCharacterKind::wordPart
               : StyleCharacterKind::other;
}

// A character by its first scalar.
StyleCharacterKind styleKindOf(std::string_view character) {
    const char32_t first = text::firstScalar(character);
    // Non-ASCII text still has characters that begin with an ASCII scalar, such as "e" followed by
    // a combining accent, which counts as a word part through its "e".
    if (first < 0x80) {
        return styleKindOfASCII(static_cast<char>(first));
    }
    if (text::isWhiteSpace(first)) {
        return StyleCharacterKind::whiteSpace;
    }
    return text::isAlphabetic(first) || text::hasNumericType(first) ? StyleCharacterKind::wordPart
                                                                    : StyleCharacterKind::other;
}

}  // namespace

std::string_view trimmed(std::string_view wellFormed) {
    if (text::isASCII(wellFormed)) {
        return text::trimmingCharacters(wellFormed, " \t\n\v\f\r");
    }
    // Only the scalars at either end are decoded.
    while (!wellFormed.empty() && text::isWhiteSpace(text::firstScalar(wellFormed))) {
        wellFormed.remove_prefix(text::firstScalarLength(wellFormed));
    }
    while (!wellFormed.empty()) {
        std::size_t last = wellFormed.size() - 1;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the last scalar.
        // For "a" followed by U+3000 (E3 80 80), last goes from 3 to 1, and removing 3 bytes
        // leaves "a".
        while (last > 0 && (static_cast<unsigned char>(wellFormed[last]) & 0xC0) == 0x80) {
            --last;
        }
        if (!text::isWhiteSpace(text::firstScalar(wellFormed.substr(last)))) {
            break;
        }
        wellFormed.remove_suffix(wellFormed.size() - last);
    }
    return wellFormed;
}

std::vector<std::string_view> splitWords(std::string_view wellFormed) {
    std::vector<std::string_view> tokens;
    std::size_t wordStart = std::string_view::npos;
    // wordStart is npos while no word is open. For "x-ray, ok" the run at 0 opens a word, the
    // comma at 5 pushes "x-ray" and then ",", the space at 6 adds nothing, and "ok" opens at 7.
    // The length matters only for the other kind, since a word's end is the offset of whatever
    // closes it.
    const auto visit = [&](std::size_t offset, std::size_t length, StyleCharacterKind kind) {
        if (kind == StyleCharacterKind::wordPart) {
            wordStart = wordStart == std::string_view::npos ? offset : wordStart;
            return;
        }
        if (wordStart != std::string_view::npos) {
            tokens.push_back(wellFormed.substr(wordStart, offset - wordStart));
            wordStart = std::string_view::npos;
        }
        if (kind == StyleCharacterKind::other) {
            tokens.push_back(wellFormed.substr(offset, length));
        }
    };
    if (text::isASCII(wellFormed)) {
        // One byte a character: a carriage return before a line feed joins it, but both are
        // white space, which splits alike. A word's bytes are passed over in one run.
        for (std::size_t offset = 0; offset < wellFormed.size();) {
            std::size_t end = offset + 1;
            const StyleCharacterKind kind = styleKindOfASCII(wellFormed[offset]);
            // Only word bytes are merged; punctuation stays one byte a visit, so "..." gives three
            // tokens.
            while (kind == StyleCharacterKind::wordPart && end < wellFormed.size() &&
                   styleKindOfASCII(wellFormed[end]) == kind) {
                ++end;
            }
            visit(offset, end - offset, kind);
            offset = end;
        }
    } else {
        for (const std::string_view character : text::graphemeClusterViews(wellFormed)) {
            // The subtraction gives a byte offset because the cluster views point into wellFormed
            // itself.
            visit(static_cast<std::size_t>(character.data() - wellFormed.data()), character.size(),
                  styleKindOf(character));
        }
    }
    // An empty white space past the end closes a word that runs to the end of the text, which
    // would otherwise be lost.
    visit(wellFormed.size(), 0, StyleCharacterKind::whiteSpace);
    return tokens;
}

}  // namespace sonavex::StyleTTS2WordSplitter
