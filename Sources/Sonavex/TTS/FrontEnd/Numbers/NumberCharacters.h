#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/System/PlainOptional.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The characters numbers are written with, and how the number readers walk well-formed UTF-8
// text: one character at a byte offset, forward and back. The tables here are the only ones
// the scanner and the spellers use. Pure functions; any thread.
namespace sonavex::Numbers {

// One character of well-formed UTF-8 text: its scalar and its length in bytes.
struct Character {
    char32_t scalar = 0;
    std::size_t length = 0;
};

// The character at the offset at or beyond ASCII; a scalar of 0 and length 0 at or past the end.
Character characterBeyondASCIIAt(std::string_view text, std::size_t offset);

// The character at the offset; a scalar of 0 and length 0 at or past the end. Inline, as the
// scanner asks it at every step: most of what it asks of is ASCII, answered by one compare, and
// most of the rest is of three bytes (the ideographs, kana and punctuation of Chinese and
// Japanese text), put together here without a call.
inline Character characterAt(std::string_view text, std::size_t offset) {
    if (offset < text.size()) {
        const auto lead = static_cast<unsigned char>(text[offset]);
        if (lead < 0x80) {
            return {lead, 1};
        }
        if ((lead & 0xF0) == 0xE0 && text.size() - offset >= 3) {
            const auto continuation = [&](std::size_t index) -> char32_t {
                return static_cast<unsigned char>(text[offset + index]) & 0x3F;
            };
            return {((lead & 0x0FU) << 12) | (continuation(1) << 6) | continuation(2), 3};
        }
    }
    return characterBeyondASCIIAt(text, offset);
}

// Where the character that ends at the offset starts (offset > 0). Inline, as every look back
// asks it, and an ASCII byte before the offset is answered at once.
inline std::size_t previousStart(std::string_view text, std::size_t offset) {
    std::size_t start = offset - 1;
    while (start > 0 && offset - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return start;
}

// The character that ends at the offset; none at the start.
inline std::optional<char32_t> characterBefore(std::string_view text, std::size_t offset) {
    if (offset == 0) {
        return std::nullopt;
    }
    return characterAt(text, previousStart(text, offset)).scalar;
}

// A combining mark drawn over a digit or a sign by "fancy text" (struck through, underlined) or
// by a slip: the combining diacritical marks (U+0300 to U+036F), those for symbols (U+20D0 to
// U+20FF, the keycap's enclosing mark among them) and the half marks (U+FE20 to U+FE2F). A
// number is read as if they were not there, so they belong to the character they follow.
inline bool isCombiningMark(char32_t scalar) {
    return (scalar >= 0x300 && scalar <= 0x36F) || (scalar >= 0x20D0 && scalar <= 0x20FF) ||
           (scalar >= 0xFE20 && scalar <= 0xFE2F);
}

// The bytes of the combining marks that start at the offset, where the first byte of a mark
// stands there; 0 when no mark does.
std::size_t combiningMarksLengthBeyondASCII(std::string_view text, std::size_t offset);

// Whether the byte is the first of a combining mark's: 0xCC and 0xCD (U+0300 to U+036F), 0xE2
// (U+20D0 to U+20FF) or 0xEF (U+FE20 to U+FE2F). No ideograph, kana or East Asian mark starts
// with one of these save the full-width forms.
inline bool mayStartCombiningMark(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value == 0xCC || value == 0xCD || value == 0xE2 || value == 0xEF;
}

// The bytes of the combining marks that start at the offset; 0 when none does. Inline, as the
// scanner asks it after every digit and separator, and of every character it decodes: text
// without marks is answered by a compare or two, ASCII and Chinese and Japanese text alike.
inline std::size_t combiningMarksLength(std::string_view text, std::size_t offset) {
    if (offset >= text.size() || !mayStartCombiningMark(text[offset])) {
        return 0;
    }
    return combiningMarksLengthBeyondASCII(text, offset);
}

// The character that ends at the offset once the combining marks it carries are passed over, as
// a plain pair (PlainOptional.h); none at the start.
platform::system::PlainOptional<char32_t> plainCharacterBeforeMarks(std::string_view text,
                                                                    std::size_t offset);

// The character that ends at the offset once the combining marks it carries are passed over;
// none at the start. Every mark is beyond ASCII: an ASCII byte before the offset is the answer.
[[gnu::always_inline]] inline std::optional<char32_t> characterBeforeMarks(std::string_view text,
                                                                           std::size_t offset) {
    return plainCharacterBeforeMarks(text, offset).optional();
}

// Where the character that ends at the offset starts once the combining marks it carries are
// passed over (offset > 0); 0 when only marks stand before the offset.
inline std::size_t startBeforeMarks(std::string_view text, std::size_t offset) {
    std::size_t start = previousStart(text, offset);
    while (start > 0 && isCombiningMark(characterAt(text, start).scalar)) {
        start = previousStart(text, start);
    }
    return start;
}

// A Han ideograph (or 〇) or a kana.
inline bool isIdeographOrKana(char32_t scalar) {
    return (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
           (scalar >= 0xF900 && scalar <= 0xFAFF) || (scalar >= 0x20000 && scalar <= 0x2FA1F) ||
           (scalar >= 0x30000 && scalar <= 0x3134F) || scalar == 0x3007 ||
           (scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0xFF66 && scalar <= 0xFF9D);
}

// The value 0 to 9 of a decimal digit of any script ("7", "７", "٧", "७"). Inline, like
// isIdeographOrKana, as the scanner asks it of each character it starts at: its cost should not
// depend on which sources share a compilation.
inline std::optional<int> digitValue(char32_t scalar) {
    if (scalar >= U'0' && scalar <= U'9') {
        return static_cast<int>(scalar - U'0');
    }
    // No decimal digit of another script comes before the Arabic-Indic ones, and none is a Han
    // ideograph or a kana, East Asian punctuation, or a full-width form but the digits: the
    // characters around Chinese and Japanese numbers are told at once.
    if (scalar < 0x660 || isIdeographOrKana(scalar) || (scalar >= 0x3000 && scalar <= 0x303F) ||
        (scalar >= 0xFF00 && scalar <= 0xFFEF && (scalar < 0xFF10 || scalar > 0xFF19))) {
        return std::nullopt;
    }
    return platform::text::decimalDigitValue(scalar);
}

// A decimal digit of any script at the offset: its value and length, with the combining marks
// it carries ("1̶" is one); none for anything else. Inline, as the scanner asks it wherever a
// number may go on: any other ASCII byte is answered by two compares.
inline std::optional<std::pair<int, std::size_t>> digitAt(std::string_view text,
                                                          std::size_t offset) {
    if (offset >= text.size()) {
        return std::nullopt;
    }
    const char byte = text[offset];
    if (byte >= '0' && byte <= '9') {
        return std::pair(byte - '0', 1 + combiningMarksLength(text, offset + 1));
    }
    // No decimal digit is written from U+2000 to U+9FFF, where the ideographs, the kana and
    // East Asian punctuation are: a character there, whose first byte is 0xE2 to 0xE9, is told
    // from that byte.
    const auto lead = static_cast<unsigned char>(byte);
    if (lead < 0x80 || (lead >= 0xE2 && lead <= 0xE9)) {
        return std::nullopt;
    }
    const Character character = characterAt(text, offset);
    if (const auto value = digitValue(character.scalar)) {
        return std::pair(*value,
                         character.length + combiningMarksLength(text, offset + character.length));
    }
    return std::nullopt;
}

// The blanks that may stand inside an amount (between thousands, or between the number and its
// sign): the space, the no-break space, the figure space, the thin space and the narrow no-break
// space.
inline bool isAmountBlank(char32_t scalar) {
    return scalar == U' ' || scalar == 0xA0 || scalar == 0x2007 || scalar == 0x2009 ||
           scalar == 0x202F;
}

// A blank between a number and a word written without blanks beside it: an amount blank or the
// ideographic space ("京东 618", "618　购物节").
inline bool isBlankBesideNumber(char32_t scalar) {
    constexpr char32_t ideographicSpace = 0x3000;
    return isAmountBlank(scalar) || scalar == ideographicSpace;
}

// The text without the blanks beside a number (isBlankBesideNumber) that start it, or that end
// it: the word after a number or before it, as the scanner's tables look for it.
std::string_view withoutLeadingBlanks(std::string_view text);
std::string_view withoutEndingBlanks(std::string_view text);

// A character that ends a line: the line feed, the carriage return, the vertical tab, the form
// feed, the next line, the line separator and the paragraph separator. No look around a number
// crosses one: a word on another line says nothing of the number.
inline bool isLineBreak(char32_t scalar) {
    return scalar == U'\n' || scalar == U'\r' || scalar == 0x0B || scalar == 0x0C ||
           scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

// A letter of a script that spaces its words (Latin, Greek, Cyrillic...): not a Han ideograph
// and not kana, after which a number stands free, as a counter's number does ("第3", "气温5").
// Inline, as the scanner asks it around most numbers, of ASCII nearly always.
inline bool isAlphabetLetter(char32_t scalar) {
    if (scalar < 0x80) {
        return (scalar >= U'A' && scalar <= U'Z') || (scalar >= U'a' && scalar <= U'z');
    }
    // The accented letters of Latin-1 («años», «février»), all of it from U+00C0 on but the
    // signs of multiplication and division, are told without a property lookup.
    if (scalar >= 0xC0 && scalar <= 0xFF) {
        return scalar != 0xD7 && scalar != 0xF7;
    }
    return platform::text::isLetter(scalar) && !isIdeographOrKana(scalar);
}

// The currency of a sign in the table of signs (currencyOfSign), as a plain pair
// (PlainOptional.h).
platform::system::PlainOptional<Currency> currencyOfSignInTable(char32_t scalar);

// The currency of a sign: $ ＄, € , £ ￡, ¥ ￥, ¢ ￠, ₹ ₨, ₩ ￦, ฿, and the other signs of the
// currency block a country uses (₽, ₺, ₡, ₦, ₪, ₫, ₱, ₴...). Asked of the character
// around most numbers: any ASCII one but the dollar is answered inline.
inline std::optional<Currency> currencyOfSign(char32_t scalar) {
    if (scalar < 0x80 && scalar != U'$') {
        return std::nullopt;
    }
    return currencyOfSignInTable(scalar).optional();
}

// The plain letter a raised small letter writes ("ᵃ", U+1D43, is "a"; "ˢ", "ᵗ", "ⁿ", "ᵈ", "ᵉ",
// "ʳ"...), none for any other character.
std::optional<char> plainLetterOfRaised(char32_t scalar);

// An ending written after a number as its plain letters: each raised letter as the letter
// ("ˢᵗ" is "st", "ᵉʳ" "er"), a raised "o" or "a" as the ordinal indicator it is ("ᵒ" is "º",
// ".ᵃ" ".ª"); the ending as it is where it holds no raised letter.
std::string plainEnding(std::string_view ending);

// "%", "％" and the Arabic percent sign.
bool isPercentSign(char32_t scalar);

// The fraction of a character in the table of vulgar fractions (vulgarFraction).
std::optional<Fraction> vulgarFractionInTable(char32_t scalar);

// The fraction of a vulgar fraction character ("½" is 1/2, "↉" 0/3). Asked of the character
// after most digits: one before "¼", the first of them, is answered inline.
inline std::optional<Fraction> vulgarFraction(char32_t scalar) {
    constexpr char32_t firstVulgarFraction = 0xBC;
    if (scalar < firstVulgarFraction) {
        return std::nullopt;
    }
    return vulgarFractionInTable(scalar);
}

// U+2044 FRACTION SLASH, which writes a fraction between digits ("3⁄4").
inline constexpr char32_t fractionSlash = 0x2044;

// A character drawn as a number rather than written with digits: a raised or lowered digit
// ("²", "₂"), a circled, parenthesised or stopped number ("①", "⑴", "⒈", "❶", "㉑") or a Roman
// numeral character ("Ⅻ"). Its value and style; none for a decimal digit or anything else.
struct LookAlikeNumber {
    int value = 0;
    NumeralStyle style = NumeralStyle::plain;
};
// The look-alike number of a character from the raised two on (lookAlikeNumber), as a plain pair
// (PlainOptional.h).
platform::system::PlainOptional<LookAlikeNumber> lookAlikeNumberInTables(char32_t scalar);
// Asked of the characters around most numbers: ASCII, Latin-1's letters, the ideographs and the
// kana, none of them one, are answered inline.
inline std::optional<LookAlikeNumber> lookAlikeNumber(char32_t scalar) {
    // None comes before the raised two, and no ideograph or kana is one.
    if (scalar < 0xB2 || isIdeographOrKana(scalar)) {
        return std::nullopt;
    }
    return lookAlikeNumberInTables(scalar).optional();
}

// The scalars a keycap adds after a digit ("1️⃣" is "1", U+FE0F, U+20E3): the variation
// selectors and the combining enclosing keycap.
bool isKeycapPart(char32_t scalar);

// The raised minus and plus signs, which write the sign of a power ("10⁻¹⁹", "10⁺³").
inline constexpr char32_t raisedMinus = 0x207B;
inline constexpr char32_t raisedPlus = 0x207A;

inline bool isRaisedSign(char32_t scalar) {
    return scalar == raisedMinus || scalar == raisedPlus;
}

// The hyphen-minus and the characters that write a minus: U+2212, the full-width and the small
// hyphen-minus.
inline bool isMinusLike(char32_t scalar) {
    return scalar == U'-' || scalar == 0x2212 || scalar == 0xFF0D || scalar == 0xFE63;
}

// Whether a hyphen-minus, a plus or a bare decimal mark after this character opens a number:
// at the start of the text (none), after white space, an opening bracket or quote, "=", "¿",
// "¡", ":", ";", a Han ideograph or kana, or East Asian punctuation. After a letter of an
// alphabet, a digit, a mark or a character that joins the parts of a number or a code (".",
// ",", "/", "_", "-") it is a hyphen or punctuation.
bool opensNumberAfterCharacter(char32_t before);
// The same of a character or of none. Inline, and the call given the scalar alone: an optional
// handed to a call is written to memory a part at a time and read back whole, which stalls.
inline bool opensNumberAfter(std::optional<char32_t> before) {
    return !before || opensNumberAfterCharacter(*before);
}

}  // namespace sonavex::Numbers
