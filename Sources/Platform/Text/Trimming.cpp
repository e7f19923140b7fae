/*
 * Trims text at both ends, or folds its inner white space, at three levels: bytes, decoded
 * scalars, and UTF-8 read in place. The byte and scalar trimmers return views into the caller's
 * text, so that text must outlive the result; the others return new strings. Spaces and tabs go
 * through the byte trimmer when the text is ASCII and through decoding otherwise.
 */
#include "Platform/Text/Trimming.h"

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

std::string_view trimmingCharacters(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    // Nothing but trimmed characters, or no text at all. Past this point the search from the end
    // must find something, so the length below cannot wrap: for " ab " it is 2 - 1 + 1 = 2.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::u32string_view trimmingScalars(std::u32string_view scalars, bool (*trims)(char32_t)) {
    while (!scalars.empty() && trims(scalars.front())) {
        scalars.remove_prefix(1);
    }
    while (!scalars.empty() && trims(scalars.back())) {
        scalars.remove_suffix(1);
    }
    return scalars;
}

std::string trimmingSpacesAndTabs(std::string_view text) {
    if (isASCII(text)) {
        return std::string(trimmingCharacters(text, " \t"));
    }
    return utf8(trimmingScalars(unicodeScalars(text), isSpaceOrTab));
}

namespace {

bool isWhitespaceOrNewline(char32_t scalar) {
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) {
        return true;
    }
    return isSeparator(scalar);
}

}  // namespace

std::string trimmingWhitespaceAndNewlines(std::string_view utf8Text) {
    if (!isASCII(utf8Text) && !isWellFormedUTF8(utf8Text)) {
        // Recurses once at most, since the repaired text is well-formed.
        return trimmingWhitespaceAndNewlines(repairedUTF8(utf8Text));
    }
    // Well-formed: only the scalars at either end are read, and the rest is copied as it is.
    const auto scalarLength = [&](std::size_t position) -> std::size_t {
        const auto lead = static_cast<unsigned char>(utf8Text[position]);
        // Three comparisons suffice because the text is known to be well-formed here: lead byte
        // 0xE3, as in U+3000, gives 3.
        return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    };
    std::size_t start = 0;
    while (start < utf8Text.size()) {
        const std::size_t length = scalarLength(start);
        if (!isWhitespaceOrNewline(firstScalar(utf8Text.substr(start, length)))) {
            break;
        }
        start += length;
    }
    std::size_t end = utf8Text.size();
    while (end > start) {
        std::size_t last = end - 1;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte. Well-formed text has one
        // before them, so this never runs past the start.
        while ((static_cast<unsigned char>(utf8Text[last]) & 0xC0) == 0x80) {
            --last;
        }
        if (!isWhitespaceOrNewline(firstScalar(utf8Text.substr(last, end - last)))) {
            break;
        }
        end = last;
    }
    return std::string(utf8Text.substr(start, end - start));
}

std::string collapsingWhiteSpace(std::string_view text) {
    std::string result;
    bool pendingSpace = false;
    for (const char32_t scalar : unicodeScalars(text)) {
        if (isWhiteSpace(scalar)) {
            // A space is only noted here and written once another scalar follows, which drops
            // trailing runs; an empty result drops leading ones.
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace) {
            result += ' ';
        }
        pendingSpace = false;
        result += utf8(scalar);
    }
    return result;
}

}  // namespace platform::text
