/*
 * Maps the letter case of UTF-8 text and tests the case of single characters. ASCII input is
 * mapped byte by byte; other input is repaired and handed to ICU's full mapping. The two case
 * tests run on the same mappings, comparing a character with its upper- and lower-case forms.
 */
#include "Platform/Text/CaseMapping.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <stdexcept>

#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

namespace {

using CaseMapper = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*,
                            UErrorCode&);

// Both lengths given to ICU are 32-bit, and they measure the repaired copy, which may be longer
// than the input.
std::string mapCase(std::string_view utf8, CaseMapper mapper, const char* what) {
    const std::string text = repairedUTF8(utf8);
    std::string mapped;
    // The size is only a starting capacity: the sink appends, so a mapping that lengthens the text
    // still fits.
    icu::StringByteSink<std::string> sink(&mapped, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    // The root locale ("") gives the language-neutral mapping.
    mapper("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
           status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot ") + what + " text: " + u_errorName(status));
    }
    return mapped;
}

std::string uppercasedASCII(std::string_view text) {
    std::string upper(text);
    // 'a' is 97 and becomes 65, 'A'; bytes of 0x80 and above fall outside the range and stay.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return upper;
}

// A single scalar answers by its property. A character of several scalars (a letter with
// combining marks) is of the case when mapping it to that case leaves it as it is and
// mapping it to the other case changes it.
bool isCharacterOfCase(std::string_view character, bool (*hasCaseProperty)(char32_t),
                       std::string (*toSameCase)(std::string_view),
                       std::string (*toOtherCase)(std::string_view)) {
    const std::u32string scalars = unicodeScalars(character);
    if (scalars.size() <= 1) {
        return !scalars.empty() && hasCaseProperty(scalars.front());
    }
    // "E" with U+0301 uppercases to itself and lowercases to "e" with U+0301, so it is upper-case;
    // "1" with U+0301 changes in neither direction and has no case. Canonical equivalence keeps a
    // merely recomposed result from counting as a change.
    return canonicallyEquivalent(toSameCase(character), character) &&
           !canonicallyEquivalent(toOtherCase(character), character);
}

}  // namespace

std::string lowercased(std::string_view utf8) {
    if (isASCII(utf8)) {
        return lowercasedASCII(utf8);
    }
    return mapCase(utf8, &icu::CaseMap::utf8ToLower, "lowercase");
}

std::string uppercased(std::string_view utf8) {
    if (isASCII(utf8)) {
        return uppercasedASCII(utf8);
    }
    return mapCase(utf8, &icu::CaseMap::utf8ToUpper, "uppercase");
}

bool isUppercaseCharacter(std::string_view character) {
    return isCharacterOfCase(character, &hasUppercaseProperty, &uppercased, &lowercased);
}

bool isLowercaseCharacter(std::string_view character) {
    return isCharacterOfCase(character, &hasLowercaseProperty, &lowercased, &uppercased);
}

std::string lowercasedASCII(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower;
}

}  // namespace platform::text
