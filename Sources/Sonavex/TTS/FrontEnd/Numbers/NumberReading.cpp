#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <variant>

#include "Platform/System/PagePopulation.h"
#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/ByteSetSearch.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DayRangeScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressScanning.h"

namespace sonavex::Numbers {

namespace {

bool isLetterOrDigit(std::optional<char32_t> scalar) {
    return scalar && (isAlphabetLetter(*scalar) || digitValue(*scalar).has_value());
}

bool isASCIILetterOrDigit(unsigned char byte) {
    return static_cast<unsigned char>(byte - '0') < 10 ||
           static_cast<unsigned char>((byte | 0x20U) - 'a') < 26;
}

// Whether the byte starts no form but a Roman numeral: the scanner reads a version at a "V" or a
// "v" too.
bool startsRomanNumeralOnly(char byte) {
    return byte == 'I' || byte == 'X' || byte == 'L' || byte == 'x';
}

// Whether the letter at the offset, where a Roman numeral or a version ("v2") may start, starts
// neither: the bytes around it leave no numeral possible, and a "v" or a "V" stands inside a word
// ("nuevo") or before no digit ("vez"), where no version opens.
[[gnu::always_inline]] inline bool startsNoNumeralOrVersionAt(std::string_view text,
                                                              std::size_t offset,
                                                              const NumberWriting& writing) {
    const char byte = text[offset];
    if (byte == 'v' || byte == 'V') {
        const auto after = offset + 1 < text.size() ? static_cast<unsigned char>(text[offset + 1])
                                                    : static_cast<unsigned char>(' ');
        const bool versionMayOpen =
            !(offset > 0 && platform::text::isASCIILetter(text[offset - 1])) &&
            (after >= 0x80 || platform::text::isASCIIDigit(static_cast<char>(after)));
        if (versionMayOpen) {
            return false;
        }
    } else if (!startsRomanNumeralOnly(byte)) {
        return false;
    }
    // No numeral starts right after a letter: a "v" inside a word ("nuevo") is passed here.
    return writing.romanNumerals == nullptr ||
           (offset > 0 && platform::text::isASCIILetter(text[offset - 1])) ||
           !mayStartRomanNumeralAt(text, offset, *writing.romanNumerals);
}

// The bytes at which the reading loop stops to look closer, from the bytes at which a form may
// start: the lead byte 0xC3 of the accented letters of Latin-1 («años», «février», all of U+00C0
// to U+00FF), which start none, is passed with the byte after it, and the loop stops instead at
// the second byte of the only two of them that start a form, the signs of multiplication and
// division (0xC3 0x97, 0xC3 0xB7). The loop comes to a byte that continues a character only
// after 0xC3: it stops at every other first byte beyond ASCII, and passes a character whole.
// They are kept as a set of bytes that a search finds a vector at a time: in a language that parts
// words from letters the loop stops every few words, at a comma, a point or a "v", and a byte at a
// time it paid for each byte between and for the turn it did not foresee at each stop.
constexpr platform::text::ByteSet loopStopsOf(std::array<bool, 256> stops) {
    stops[0xC3] = false;
    for (std::size_t byte = 0x80; byte <= 0xBF; ++byte) {
        stops[byte] = byte == 0x97 || byte == 0xB7;
    }
    return platform::text::byteSetOf(stops);
}

constexpr platform::text::ByteSet loopStops = loopStopsOf(formStartingBytes);
constexpr platform::text::ByteSet loopStopsWithLowerCaseCenturies =
    loopStopsOf(formOrLowerCaseCenturyStartingBytes);
static_assert(loopStops.toldByHalves && loopStopsWithLowerCaseCenturies.toldByHalves);

// Bytes looked at together for what may start a number: a block of a fixed size, compared
// without a branch, is compared a vector at a time, and what the vectors found is gathered once
// a block.
constexpr std::size_t lookedAtTogether = 128;

// What a run of bytes holds: an ASCII digit, a byte beyond ASCII, a byte where a Roman numeral
// may start, and a mark every web address holds (marksWebAddress).
struct BlockHolds {
    bool asciiDigit = false;
    bool beyondASCII = false;
    bool romanNumeralStart = false;
    bool addressMark = false;
    // A hyphen after a letter or a point, which may join two days' names ("Mon-Fri", «lun.-ven.»).
    bool dayDash = false;
};

// The bytes from `bytes` to `bytes + count`, where the byte after them may be read too. A Roman
// numeral may start at a capital it is written with; where the language writes no ordinal ending
// after a numeral, only at a capital before no small letter ("It", "Victor", "Louise" start
// none), looked for as any capital before no small letter, which prose holds far fewer of.
// Inline and without a branch, so that a block of the fixed size is compared a vector at a time.
template <bool takesEndings>
inline BlockHolds holdsOf(const unsigned char* bytes, std::size_t count) {
    constexpr unsigned char highBit = 0x80;
    const auto below = [](unsigned char value, unsigned char bound) {
        return static_cast<unsigned char>(value < bound);
    };
    // The high bit of each byte, set for a byte beyond ASCII.
    unsigned char highBits = 0;
    unsigned char digits = 0;
    unsigned char numeralStarts = 0;
    unsigned char addressMarks = 0;
    unsigned char dayDashes = 0;
    for (std::size_t at = 0; at < count; ++at) {
        const unsigned char byte = bytes[at];
        dayDashes |= static_cast<unsigned char>(
            (below(static_cast<unsigned char>((byte | 0x20U) - 'a'), 26) |
             static_cast<unsigned char>(byte == '.')) &
            static_cast<unsigned char>(bytes[at + 1] == '-'));
        addressMarks |= static_cast<unsigned char>(
            marksWebAddress(static_cast<char>(byte), static_cast<char>(bytes[at + 1])));
        highBits |= byte;
        digits |= below(static_cast<unsigned char>(byte - '0'), 10);
        if constexpr (takesEndings) {
            // Added, not or-ed: a byte equals one capital at most, and an or of four compares is
            // turned into a bit test that is not compared a vector at a time.
            numeralStarts |= static_cast<unsigned char>(
                static_cast<unsigned char>(byte == 'I') + static_cast<unsigned char>(byte == 'V') +
                static_cast<unsigned char>(byte == 'X') + static_cast<unsigned char>(byte == 'L'));
        } else {
            numeralStarts |= static_cast<unsigned char>(
                below(static_cast<unsigned char>(byte - 'A'), 26) &
                (below(static_cast<unsigned char>(bytes[at + 1] - 'a'), 26) ^ 1U));
        }
    }
    return {.asciiDigit = digits != 0,
            .beyondASCII = (highBits & highBit) != 0,
            .romanNumeralStart = numeralStarts != 0,
            .addressMark = addressMarks != 0,
            .dayDash = dayDashes != 0};
}

// What one block holds, compared with the widest vectors the processor has.
[[gnu::target_clones("arch=x86-64-v3", "default")]] BlockHolds holdsOfBlockTakingEndings(
    const unsigned char* bytes) {
    return holdsOf<true>(bytes, lookedAtTogether);
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] BlockHolds holdsOfBlockTakingNoEndings(
    const unsigned char* bytes) {
    return holdsOf<false>(bytes, lookedAtTogether);
}

// The last bytes of a text are looked at in a block of half the size where they fit one: a short
// line is looked at in half the compares.
constexpr std::size_t lookedAtTogetherAtEnd = lookedAtTogether / 2;

[[gnu::target_clones("arch=x86-64-v3", "default")]] BlockHolds holdsOfHalfBlockTakingEndings(
    const unsigned char* bytes) {
    return holdsOf<true>(bytes, lookedAtTogetherAtEnd);
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] BlockHolds holdsOfHalfBlockTakingNoEndings(
    const unsigned char* bytes) {
    return holdsOf<false>(bytes, lookedAtTogetherAtEnd);
}

// The bytes of the text from `at` on, `rest` of them, in a block of `size` blanks with one more
// blank after it.
template <std::size_t size>
std::array<unsigned char, size + 1> paddedBlock(std::string_view text, std::size_t at,
                                                std::size_t rest) {
    std::array<unsigned char, size + 1> padded;
    padded.fill(' ');
    if (rest > 0) {
        std::memcpy(padded.data(), text.data() + at, rest);
    }
    return padded;
}

// What the last bytes of the text, from `at` on (at most a block), hold, with a blank read
// after them. They are copied into a block of blanks, or half a block where they fit one, and
// the whole block is looked at as a full one is, a vector at a time: a blank holds none of what
// a block is looked at for, nor makes the byte before it hold any, so the blanks after the text
// change nothing. Most calls are a line or a sentence shorter than a block, for which this is
// the whole look.
template <bool takesEndings>
BlockHolds holdsAtEnd(std::string_view text, std::size_t at) {
    const std::size_t rest = at < text.size() ? text.size() - at : 0;
    if (rest <= lookedAtTogetherAtEnd) {
        const auto padded = paddedBlock<lookedAtTogetherAtEnd>(text, at, rest);
        return takesEndings ? holdsOfHalfBlockTakingEndings(padded.data())
                            : holdsOfHalfBlockTakingNoEndings(padded.data());
    }
    const auto padded = paddedBlock<lookedAtTogether>(text, at, rest);
    return takesEndings ? holdsOfBlockTakingEndings(padded.data())
                        : holdsOfBlockTakingNoEndings(padded.data());
}

// Whether the character is punctuation of prose beyond ASCII at which the scanner starts no form:
// the quotation marks, the opening marks of Spanish, the ellipsis and the em dash of alphabets
// («», “”, ‘, ¿¡, …, —), the symbols and punctuation of Chinese and Japanese from U+3000 to
// U+303F ("、", "。", "「"), and the full-width forms of the ASCII punctuation that starts nothing
// ("，", "：", "（"). Not the right single quote, which may stand for a century ("’90"), nor a dash
// that may join days or be a minus, nor the full-width plus, hyphen-minus, dollar sign and signs
// of comparison: the scanner reads a form at each of those.
bool isPunctuationStartingNoForm(char32_t scalar) {
    if (scalar >= 0x3000 && scalar <= 0x303F) {
        return true;
    }
    switch (scalar) {
        case 0xA1:    // ¡
        case 0xAB:    // «
        case 0xBB:    // »
        case 0xBF:    // ¿
        case 0x2014:  // —
        case 0x2018:  // ‘
        case 0x201C:  // “
        case 0x201D:  // ”
        case 0x2026:  // …
        case 0xFF01:  // ！
        case 0xFF08:  // （
        case 0xFF09:  // ）
        case 0xFF0C:  // ，
        case 0xFF0E:  // ．
        case 0xFF1A:  // ：
        case 0xFF1B:  // ；
        case 0xFF1F:  // ？
            return true;
        default:
            return false;
    }
}

// Whether the reading loop passes the character beyond ASCII without asking the scanner: prose
// beyond ASCII is mostly letters («ñ», «é»), ideographs and kana, none of which starts a number
// (letters are looked for below U+3000 only, where the punctuation between ideographs begins),
// and a combining mark belongs to the character before it. Inlined, as the reading loop asks it of
// every character of Chinese and Japanese text.
[[gnu::always_inline]] inline bool startsNoFormBeyondASCII(Character character) {
    constexpr char32_t eastAsianPunctuation = 0x3000;
    return isIdeographOrKana(character.scalar) ||
           (character.scalar < eastAsianPunctuation && isAlphabetLetter(character.scalar)) ||
           isCombiningMark(character.scalar) || isPunctuationStartingNoForm(character.scalar);
}

// Whether the full-width opening bracket stands at the offset before a day's letter, in a writing
// that reads days of the week in brackets wherever they stand ("（土日祝）"): punctuation at which
// the scanner is asked then.
[[gnu::always_inline]] inline bool opensBracketedWeekdayBeyondASCII(std::string_view text,
                                                                    std::size_t offset,
                                                                    Character character,
                                                                    const NumberWriting& writing) {
    constexpr char32_t fullWidthOpeningBracket = 0xFF08;
    return character.scalar == fullWidthOpeningBracket && writing.readsBracketedWeekdays &&
           mayOpenBracketedWeekdayAt(text, offset);
}

// Whether the well-formed character at the offset, whose first byte is 0xE3 to 0xE9, is a kana
// (U+3040 to U+30FF) or an ideograph of U+4000 to U+9FFF, told from its first two bytes: the
// characters of Chinese and Japanese prose, none of which starts a form. U+4DC0 to U+4DFF, the
// hexagrams among them, are symbols, and are left to the look at each character.
[[gnu::always_inline]] inline bool isKanaOrIdeographAt(std::string_view text, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    const auto second = static_cast<unsigned char>(text[offset + 1]);
    return lead == 0xE3 ? second >= 0x81 && second <= 0x83 : lead != 0xE4 || second != 0xB7;
}

// The bytes of the well-formed character beyond ASCII at the offset; 0 where the bytes there
// are ill-formed (a stray continuation byte, a sequence cut short or overlong, a surrogate, a
// value beyond U+10FFFF).
std::size_t wellFormedLengthAt(std::string_view text, std::size_t offset) {
    const auto byte = [&](std::size_t index) {
        return static_cast<unsigned char>(text[offset + index]);
    };
    const auto continues = [&](std::size_t index, unsigned char low, unsigned char high) {
        return offset + index < text.size() && byte(index) >= low && byte(index) <= high;
    };
    const unsigned char lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continues(1, 0x80, 0xBF) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return continues(1, low, high) && continues(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continues(1, low, high) && continues(2, 0x80, 0xBF) && continues(3, 0x80, 0xBF) ? 4
                                                                                               : 0;
    }
    return 0;
}

// Whether the eight bytes from `bytes` on are ASCII and none of them a digit, compared together:
// with its high bit clear, a byte plus 0x50 has it set where the byte is "0" or above, and plus
// 0x46 where it is above "9", and no sum carries into the next byte.
bool holdsOnlyASCIIWithoutDigit(const char* bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highBits = ones * 0x80;
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if ((word & highBits) != 0) {
        return false;
    }
    const std::uint64_t fromZero = word + ones * (0x80 - '0');
    const std::uint64_t aboveNine = word + ones * (0x80 - '9' - 1);
    return (fromZero & ~aboveNine & highBits) == 0;
}

// Whether an ASCII digit stands at one of the bytes from `at` to `end`, or a form starts at one of
// the characters beyond ASCII there, or the bytes there are ill-formed, which the reading loop
// repairs. A form that starts at an ASCII byte holds a digit, an ASCII one or one beyond ASCII at
// which a form starts too, or is a web address, whose mark is looked for apart. `passed` is where
// the characters looked at so far end, past `end` where the last one runs on.
bool holdsDigitOrFormBeyondASCII(std::string_view text, std::size_t at, std::size_t end,
                                 const NumberWriting& writing, std::size_t& passed) {
    for (at = std::max(at, passed); at < end;) {
        // Eight bytes of ASCII without a digit, the most of prose between its letters beyond
        // ASCII, are passed at once.
        if (at + sizeof(std::uint64_t) <= end && holdsOnlyASCIIWithoutDigit(text.data() + at)) {
            at += sizeof(std::uint64_t);
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (static_cast<unsigned char>(byte - '0') < 10) {
                return true;
            }
            ++at;
            continue;
        }
        const std::size_t length = wellFormedLengthAt(text, at);
        if (length == 0 ||
            (!startsNoFormBeyondASCII(characterAt(text, at)) && formAt(text, at, writing))) {
            return true;
        }
        at += length;
    }
    passed = at;
    return false;
}

// Whether a Roman numeral stands at one of the bytes from `at` to `end`. The scanner is asked
// only where the bytes around a capital leave a numeral possible; a version ("V2") that the
// scanner reads at a "V" holds a digit, which the look for digits finds where it stands.
bool holdsRomanNumeral(std::string_view text, std::size_t at, std::size_t end,
                       const NumberWriting& writing, bool takesEndings) {
    // Each capital is looked for on its own, a vector at a time: a block of prose holds few.
    const std::string_view block = text.substr(at, end - at);
    for (const char capital : {'I', 'V', 'X', 'L'}) {
        for (std::size_t found = block.find(capital); found != std::string_view::npos;
             found = block.find(capital, found + 1)) {
            // A form opens after no letter or digit, and no ending follows a numeral in a
            // language that writes none.
            const std::size_t offset = at + found;
            const auto before = offset > 0 ? static_cast<unsigned char>(text[offset - 1]) : ' ';
            const auto after =
                offset + 1 < text.size() ? static_cast<unsigned char>(text[offset + 1]) : ' ';
            if (!isASCIILetterOrDigit(before) &&
                (takesEndings || static_cast<unsigned char>(after - 'a') >= 26) &&
                mayStartRomanNumeralAt(text, offset, *writing.romanNumerals) &&
                formAt(text, offset, writing)) {
                return true;
            }
        }
    }
    return false;
}

// Whether a span of days stands at one of the hyphens from `at` to `end`, or right after `end`
// (the block's last letter may stand before it): the scanner is asked only where a day's name of
// the writing's ends before the hyphen, which a hyphen of prose ("well-known") has not.
bool holdsDayRange(std::string_view text, std::size_t at, std::size_t end,
                   const NumberWriting& writing) {
    const std::string_view block = text.substr(at, std::min(end + 1, text.size()) - at);
    for (std::size_t found = block.find('-'); found != std::string_view::npos;
         found = block.find('-', found + 1)) {
        if (mayJoinDaysAt(text, at + found, *writing.weekdays) &&
            formAt(text, at + found, writing)) {
            return true;
        }
    }
    return false;
}

// Whether days of the week in brackets stand at one of the opening brackets from `at` to `end`, in
// a writing that reads them wherever they stand ("(日・月)", "（土日祝）"): the scanner is asked
// only where a day's letter follows the bracket, which a bracket of prose has not.
bool holdsBracketedWeekdays(std::string_view text, std::size_t at, std::size_t end,
                            const NumberWriting& writing) {
    const std::string_view block = text.substr(at, end - at);
    // The ASCII bracket, and the first byte of the full-width one, each looked for on its own, a
    // vector at a time: prose holds few.
    for (const char bracket : {'(', '\xEF'}) {
        for (std::size_t found = block.find(bracket); found != std::string_view::npos;
             found = block.find(bracket, found + 1)) {
            if (mayOpenBracketedWeekdayAt(text, at + found) && formAt(text, at + found, writing)) {
                return true;
            }
        }
    }
    return false;
}

// Whether a century written in lower case stands at one of the bytes from `at` to `end`, in a
// writing that reads them: each of its first letters is looked for on its own, as the capitals
// are, and the scanner asked only where the bytes around it leave a century possible ("vez",
// "avec" and «vous» start none). A version at a "v" holds a digit, found where it stands.
bool holdsLowerCaseCentury(std::string_view text, std::size_t at, std::size_t end,
                           const NumberWriting& writing) {
    const std::string_view block = text.substr(at, end - at);
    for (const char letter : {'v', 'x'}) {
        for (std::size_t found = block.find(letter); found != std::string_view::npos;
             found = block.find(letter, found + 1)) {
            if (mayStartRomanNumeralAt(text, at + found, *writing.romanNumerals) &&
                formAt(text, at + found, writing)) {
                return true;
            }
        }
    }
    return false;
}

// What the look over a text found: whether it may hold a number (mayHoldNumber) and, where the
// whole text was looked at in the first blocks looked at together (most calls are a line or a
// sentence), whether it holds a mark of a web address (mayHoldWebAddress) and whether it is ASCII,
// and so well-formed: the reading loop then takes both from here rather than looking through the
// text again.
struct TextLook {
    bool mayHoldNumber = false;
    std::optional<bool> addressMark;
    bool ascii = false;
};

// Whether the text holds a character that may start a number, a mark of a web address, or
// ill-formed bytes, looked at a block at a time: prose without a number costs a fraction of a
// copy, and a text with an ASCII digit is known to need reading from the look at its block
// alone. A character beyond ASCII is asked where it stands, as is a capital a Roman numeral may
// start with in a language that reads them: one "…", "é" or "—" in a long text costs where it
// stands, and so do the capitals that start sentences and names.
template <bool takesEndings>
TextLook mayHoldNumberWithEndings(std::string_view text, const NumberWriting& writing) {
    const bool romanNumerals = writing.romanNumerals != nullptr;
    const bool lowerCaseCenturies = readsLowerCaseCenturies(writing);
    std::size_t passed = 0;
    // The closer look at a block that holds no ASCII digit and no mark of a web address: a
    // character there that may start a number is asked of the scanner.
    const auto holdsNumber = [&](std::size_t at, std::size_t end, BlockHolds holds) {
        return ((holds.beyondASCII || passed > at) &&
                holdsDigitOrFormBeyondASCII(text, at, end, writing, passed)) ||
               (romanNumerals && holds.romanNumeralStart &&
                holdsRomanNumeral(text, at, end, writing, takesEndings)) ||
               (lowerCaseCenturies && holdsLowerCaseCentury(text, at, end, writing)) ||
               (holds.dayDash && writing.weekdays != nullptr &&
                holdsDayRange(text, at, end, writing)) ||
               (writing.readsBracketedWeekdays && holds.beyondASCII &&
                holdsBracketedWeekdays(text, at, end, writing));
    };
    // Blocks are looked at a few at a time, each first for an ASCII digit or a mark of a web
    // address, which answer at once, and only then closer: a line whose digit stands in its
    // second block asks the scanner nothing about its first. Every block but the last is read
    // where it stands, the byte after it from the text; the last with a blank after it.
    constexpr std::size_t blocksAtATime = 8;
    std::array<BlockHolds, blocksAtATime> holds;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t first = 0;; first += blocksAtATime * lookedAtTogether) {
        std::size_t count = 0;
        bool last = false;
        // What any of the blocks holds.
        bool digit = false;
        bool beyondASCII = false;
        bool addressMark = false;
        for (std::size_t at = first; count < blocksAtATime && !last; at += lookedAtTogether) {
            last = at + lookedAtTogether >= text.size();
            const BlockHolds& block = holds[count++] =
                last ? holdsAtEnd<takesEndings>(text, at)
                     : (takesEndings ? holdsOfBlockTakingEndings(bytes + at)
                                     : holdsOfBlockTakingNoEndings(bytes + at));
            digit |= block.asciiDigit;
            beyondASCII |= block.beyondASCII;
            addressMark |= block.addressMark;
        }
        // A text whose blocks were all looked at together hands the reading loop what its look
        // found: each block's marks were read with the byte after it.
        const bool wholeText = first == 0 && last;
        const TextLook holding{.mayHoldNumber = true,
                               .addressMark = wholeText ? std::optional(addressMark) : std::nullopt,
                               .ascii = wholeText && !beyondASCII};
        if (digit || addressMark) {
            return holding;
        }
        for (std::size_t block = 0; block < count; ++block) {
            const std::size_t at = first + block * lookedAtTogether;
            if (holdsNumber(at, std::min(at + lookedAtTogether, text.size()), holds[block])) {
                return holding;
            }
        }
        if (last) {
            return {.mayHoldNumber = false,
                    .addressMark = wholeText ? std::optional(false) : std::nullopt,
                    .ascii = wholeText && !beyondASCII};
        }
    }
}

TextLook mayHoldNumber(std::string_view text, const NumberWriting& writing) {
    return writing.romanNumerals != nullptr && writing.romanNumerals->isOrdinalEnding != nullptr
               ? mayHoldNumberWithEndings<true>(text, writing)
               : mayHoldNumberWithEndings<false>(text, writing);
}

// Makes room in `read` for `more` bytes, and for the text after `readUpTo` read half as densely
// again as the text before it, so that the reading grows by one move at most however much longer
// than its text it becomes (a long number read digit by digit), and by none where the first
// numbers read about as long as the rest: room never written costs no page. A large reading is
// asked for as huge pages (reserveRoom): fresh memory written once from start to end then costs a
// page fault per 2 MiB, not per 4 KiB.
void reserveForWords(std::string& read, std::string_view text, std::size_t more,
                     std::size_t readUpTo) {
    const std::size_t needed = read.size() + more;
    if (needed <= read.capacity()) {
        return;
    }
    const double density = std::max(
        1.5, static_cast<double>(needed) / static_cast<double>(std::max<std::size_t>(readUpTo, 1)));
    const auto rest = static_cast<double>(text.size() - std::min(readUpTo, text.size()));
    const std::size_t room = needed + static_cast<std::size_t>(rest * density * 1.5);
    platform::system::reserveRoom(read, room);
    // The room the rest is expected to fill, without the margin, is asked for at once.
    const std::size_t expected =
        std::min(read.capacity(), needed + static_cast<std::size_t>(rest * density));
    platform::system::populatePagesForWriting(read.data() + read.size(), expected - read.size());
}

// Appends to the reading the text between the last form and this one, a blank when `blank`, and
// the form's words. The first words of a text that outgrow the whole text (a long number read
// digit by digit) are taken as the reading itself, with what stands before them moved in front,
// where their own room holds that: they are not copied into a second buffer as large.
void appendReading(std::string& read, std::string_view between, bool blank, std::string&& words,
                   std::string_view text, std::size_t readUpTo) {
    const std::size_t before = between.size() + (blank ? 1 : 0);
    if (read.empty() && words.size() > text.size() && words.capacity() - words.size() >= before) {
        words.insert(0, before, ' ');
        std::ranges::copy(between, words.begin());
        read = std::move(words);
        return;
    }
    reserveForWords(read, text, before + words.size(), readUpTo);
    read += between;
    if (blank) {
        read += ' ';
    }
    read += words;
}

// The amount a form's words open with, where they open with its number as it reads alone: an
// amount, or the first amount of a range, with no sign, currency, unit, suffix, scale or other
// words around its digits, written plainly. None for any other form.
const Amount* amountSaidAlone(const NumberForm& form, bool signAllowed) {
    const auto* range = std::get_if<Range>(&form.value);
    const Amount* amount = range != nullptr ? &range->from : std::get_if<Amount>(&form.value);
    if (amount == nullptr || (amount->sign != Sign::none && !signAllowed) || amount->currency ||
        amount->unit != Unit::none || !amount->suffix.empty() || amount->elidedCentury ||
        amount->power || amount->markedDate || amount->romanNumeral || amount->scale ||
        amount->unitSymbol || amount->rate || amount->era != nullptr ||
        !amount->numberAbbreviation.empty() || amount->quantity.fraction ||
        amount->quantity.style != NumeralStyle::plain) {
        return nullptr;
    }
    return amount;
}

// Whether the text between two forms is blanks alone.
bool onlyBlanks(std::string_view between) {
    return !between.empty() && between.find_first_not_of(' ') == std::string_view::npos;
}

// The last number read, where its words end the reading so far: an amount said alone
// (amountSaidAlone) and nothing the speller took after it.
struct NumberRead {
    Amount amount;
    // Where its words end in the reading, the blanks a speller pads them with left out.
    std::size_t wordsEnd = 0;
    // Whether its decimals, after a comma, are groups of three: digits after a blank may go on
    // with them, as a writing whose decimal mark is the comma groups them («0,000 00»).
    bool decimalsGroupedAfterComma = false;
};

// Says the speller's pause between the last number read and the form after it, where only
// blanks part them and its words open with its number (NumberSpeller::pauseBetween): "2.1 4"
// two point one, four, not two point one four.
void pauseAfterNumberRead(std::string& read, const std::optional<NumberRead>& last,
                          std::string_view between, const NumberForm& form,
                          const NumberSpeller& speller) {
    if (!last || last->wordsEnd > read.size() || !onlyBlanks(between)) {
        return;
    }
    const Amount* next = amountSaidAlone(form, false);
    if (next == nullptr || (last->decimalsGroupedAfterComma && next->quantity.whole.size() <= 3 &&
                            !next->quantity.decimals && !next->quantity.grouped)) {
        return;
    }
    read.insert(last->wordsEnd, speller.pauseBetween(last->amount, *next));
}

// Whether a number said alone may open at the offset: a digit of any script, or the point or the
// comma of decimals written without their whole (".5"). Such a number holds no sign, currency or
// abbreviation before its digits (amountSaidAlone).
bool mayOpenAmountSaidAlone(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return false;
    }
    const char byte = text[offset];
    if (static_cast<unsigned char>(byte) < 0x80) {
        return (byte >= '0' && byte <= '9') || byte == '.' || byte == ',';
    }
    return digitValue(characterAt(text, offset).scalar).has_value();
}

// Keeps in `kept` the number a form read leaves at the end of the reading, where it is one said
// alone, the speller's reading of it ended with the form (`spelledEnd`), its words, `wordsFrom`
// on, end the reading, and blanks follow it before what may open another number said alone, as
// only a number parted from the next by blanks is paused after (pauseAfterNumberRead); none
// otherwise. Its amount is moved out of the form, which is read then, straight into its place: an
// amount is moved once, and only where a pause may follow it.
void keepNumberReadAtEnd(std::optional<NumberRead>& kept, NumberForm& form, std::size_t spelledEnd,
                         const std::string& read, std::size_t wordsFrom, std::string_view text) {
    kept.reset();
    if (!std::holds_alternative<Amount>(form.value) || spelledEnd > form.end ||
        form.end >= text.size() || text[form.end] != ' ') {
        return;
    }
    const std::size_t next = text.find_first_not_of(' ', form.end);
    if (next == std::string_view::npos || !mayOpenAmountSaidAlone(text, next)) {
        return;
    }
    const Amount* amount = amountSaidAlone(form, true);
    const std::size_t first = read.find_first_not_of(' ', wordsFrom);
    const std::size_t last = read.find_last_not_of(' ');
    if (amount == nullptr || first == std::string::npos || last < first) {
        return;
    }
    const std::optional<std::string>& decimals = amount->quantity.decimals;
    const bool grouped = decimals && !decimals->empty() && decimals->size() % 3 == 0 &&
                         form.end > decimals->size() &&
                         text[form.end - decimals->size() - 1] == ',';
    kept.emplace(std::move(std::get<Amount>(form.value)), last + 1, grouped);
}

// The reading loop over text that may hold a form (mayHoldNumber); `formTried` is called at each
// place the scanner is asked for a form. Nothing where the text is well-formed and no form in it
// was read, which is then its own reading: the caller keeps the text it has, or copies it once.
// `writing` is the speller's, which the caller looked at the text by; `look` is what
// mayHoldNumber found of the text; `checkedWellFormed` where the caller has found the text
// well-formed already. `partsWords` is the speller's partsWordsFromLetters(): a language that
// parts no words from letters is written without blanks, as Chinese and Japanese are, and its
// loop passes kana and ideographs by their first bytes.
template <bool partsWords, typename FormTried>
std::optional<std::string> readHolding(std::string_view source, const NumberSpeller& speller,
                                       const NumberWriting& writing, FormTried formTried,
                                       const TextLook& look, bool checkedWellFormed = false) {
    // Well-formed text, nearly all of it, is read where it stands; only ill-formed text is
    // copied to be repaired.
    const bool wellFormed =
        checkedWellFormed || look.ascii || platform::text::isWellFormedUTF8(source);
    std::string repaired = wellFormed ? std::string() : platform::text::repairedUTF8(source);
    const std::string_view text = wellFormed ? source : std::string_view(repaired);
    const platform::text::ByteSet& stops =
        readsLowerCaseCenturies(writing) ? loopStopsWithLowerCaseCenturies : loopStops;
    std::string read;
    std::size_t copiedUpTo = 0;
    std::size_t offset = 0;
    ScanMemory memory;
    // The run of every web address holds a mark of one or a scheme's ":/"
    // (mayHoldWebAddressRun), and the text a top-level domain, an "@", "://" or "www."
    // (mayHoldFindableWebAddress), looked for only where such a mark stands.
    memory.mayHoldWebAddress = (wellFormed && look.addressMark
                                    ? *look.addressMark || text.find(":/") != std::string_view::npos
                                    : mayHoldWebAddressRun(text)) &&
                               mayHoldFindableWebAddress(text);
    std::optional<NumberRead> lastNumber;
    const ScannedText scanned(text, writing);
    while (offset < text.size()) {
        // Bytes that start no form are passed in a search of their own (loopStopsOf), and so
        // are the accented letters of Latin-1; in Chinese and Japanese, kana and ideographs as
        // well, a character at a time.
        if constexpr (partsWords) {
            offset = platform::text::firstOfByteSet(text, offset, stops);
        } else {
            while (offset < text.size()) {
                const auto byte = static_cast<unsigned char>(text[offset]);
                if (!stops.members[byte]) {
                    ++offset;
                } else if (byte >= 0xE3 && byte <= 0xE9 && isKanaOrIdeographAt(text, offset)) {
                    offset += 3;
                } else {
                    break;
                }
            }
        }
        if (offset == text.size()) {
            break;
        }
        // The loop stops at the second byte of "×" and "÷", whose character starts a byte before.
        if ((static_cast<unsigned char>(text[offset]) & 0xC0U) == 0x80U) {
            --offset;
        }
        // Prose beyond ASCII is passed over at the cost of decoding each character once. Marks
        // belong to the character before them, where a form that takes them was looked for
        // already: a run of them is passed over at once, each mark decoded once, however long
        // the run.
        const Character first = characterAt(text, offset);
        if (first.length > 1 && startsNoFormBeyondASCII(first) &&
            !opensBracketedWeekdayBeyondASCII(text, offset, first, writing)) {
            offset +=
                isCombiningMark(first.scalar) ? combiningMarksLength(text, offset) : first.length;
            continue;
        }
        // The commas, points, brackets and apostrophes of prose, where no web address may stand,
        // ask the scanner nothing.
        if (!memory.mayHoldWebAddress && isMarkWithNoDigitAfter(scanned, offset)) {
            offset += first.length;
            continue;
        }
        // A letter that starts nothing but a Roman numeral, a version or a web address is passed
        // where the bytes around it leave none possible: the pronoun "I" asks the scanner nothing.
        if (startsNoNumeralOrVersionAt(text, offset, writing) &&
            (!memory.mayHoldWebAddress ||
             !mayStartWebAddressAt(text, offset, memory.webAddressRun))) {
            ++offset;
            continue;
        }
        formTried();
        auto form = formAt(text, offset, writing, memory, copiedUpTo);
        // A form may start before the offset (a date whose month's name is written first, a
        // web address at its first letters), but never inside what was read already.
        if (!form || form->start < copiedUpTo) {
            offset += first.length;
            continue;
        }
        SpelledNumber spelled = speller.spell(*form, text);
        const std::string_view between = text.substr(copiedUpTo, form->start - copiedUpTo);
        // A letter before the number is looked for past the marks it carries ("A̲4̲").
        const bool blankBefore =
            partsWords && !spelled.words.empty() &&
            isLetterOrDigit(between.empty() ? characterBeforeMarks(read, read.size())
                                            : characterBeforeMarks(between, between.size()));
        const bool spelledWords = !spelled.words.empty();
        pauseAfterNumberRead(read, lastNumber, between, *form, speller);
        const std::size_t wordsFrom = read.size() + between.size() + (blankBefore ? 1 : 0);
        const std::size_t spelledEnd = spelled.end;
        appendReading(read, between, blankBefore, std::move(spelled.words), text, spelled.end);
        offset = std::max(spelled.end, form->end);
        if (spelledWords) {
            keepNumberReadAtEnd(lastNumber, *form, spelledEnd, read, wordsFrom, text);
        } else {
            lastNumber.reset();
        }
        if (partsWords && spelledWords &&
            isLetterOrDigit(characterAt(text, offset).length > 0
                                ? std::optional(characterAt(text, offset).scalar)
                                : std::nullopt)) {
            read += ' ';
        }
        copiedUpTo = offset;
    }
    if (copiedUpTo == 0) {
        return wellFormed ? std::nullopt : std::optional(std::move(repaired));
    }
    read.append(text, copiedUpTo);
    return read;
}

// readHolding in the instance for the speller: with or without the pass of kana and ideographs.
template <typename FormTried>
std::optional<std::string> readHoldingFor(std::string_view text, const NumberSpeller& speller,
                                          const NumberWriting& writing, FormTried formTried,
                                          const TextLook& look, bool checkedWellFormed) {
    return speller.partsWordsFromLetters()
               ? readHolding<true>(text, speller, writing, formTried, look, checkedWellFormed)
               : readHolding<false>(text, speller, writing, formTried, look, checkedWellFormed);
}

// The reading of the text, a copy of it where it holds no number; `formTried` and
// `checkedWellFormed` as readHolding takes them.
template <typename FormTried>
std::string readChecking(std::string_view text, const NumberSpeller& speller, FormTried formTried,
                         bool checkedWellFormed) {
    const NumberWriting writing = speller.writing();
    const TextLook look = mayHoldNumber(text, writing);
    if (!look.mayHoldNumber) {
        return platform::system::populatedCopy(text);
    }
    std::optional<std::string> read =
        readHoldingFor(text, speller, writing, formTried, look, checkedWellFormed);
    return read ? std::move(*read) : platform::system::populatedCopy(text);
}

}  // namespace

// ASCII text without a digit, a Roman numeral or a mark of a web address is well-formed and holds
// no form: prose costs one look, taken once whichever entry it comes through.

std::string readNumbers(std::string_view text, const NumberSpeller& speller) {
    return readChecking(
        text, speller, [] {}, false);
}

std::string readNumbersOfWellFormedText(std::string_view text, const NumberSpeller& speller) {
    return readChecking(
        text, speller, [] {}, true);
}

std::string readNumbersCountingForms(std::string_view text, const NumberSpeller& speller,
                                     std::size_t& formsTried) {
    return readChecking(
        text, speller, [&formsTried] { ++formsTried; }, false);
}

std::optional<std::string> numbersReadKeepingIllFormedBytes(std::string_view text,
                                                            const NumberSpeller& speller) {
    const NumberWriting writing = speller.writing();
    const TextLook look = mayHoldNumber(text, writing);
    if (!look.mayHoldNumber) {
        return std::nullopt;
    }
    if (look.ascii || platform::text::isWellFormedUTF8(text)) {
        return readHoldingFor(
            text, speller, writing, [] {}, look, true);
    }
    std::string read;
    read.reserve(text.size() + text.size() / 2);
    std::size_t stretch = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = platform::text::firstScalarLength(text.substr(at));
        if (!platform::text::isWellFormedUTF8(text.substr(at, length))) {
            read += readNumbers(text.substr(stretch, at - stretch), speller);
            read += text.substr(at, length);
            stretch = at + length;
        }
        at += length;
    }
    read += readNumbers(text.substr(stretch), speller);
    return read;
}

std::string readNumbersKeepingIllFormedBytes(std::string_view text, const NumberSpeller& speller) {
    std::optional<std::string> read = numbersReadKeepingIllFormedBytes(text, speller);
    return read ? std::move(*read) : platform::system::populatedCopy(text);
}

}  // namespace sonavex::Numbers
