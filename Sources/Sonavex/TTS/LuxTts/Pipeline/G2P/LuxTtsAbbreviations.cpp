#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsAbbreviations.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/System/PagePopulation.h"
#include "Platform/Text/ExpressionWordBoundary.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::LuxTtsAbbreviations {
namespace {

struct Abbreviation {
    std::string_view letters;  // in lower case
    std::string_view expansion;
};

constexpr std::string_view saintLetters = "st";

constexpr std::array<Abbreviation, 20> abbreviations = {{
    {"mrs", "misess"},   {"mr", "mister"},    {"dr", "doctor"},     {saintLetters, "saint"},
    {"co", "company"},   {"jr", "junior"},    {"maj", "major"},     {"gen", "general"},
    {"drs", "doctors"},  {"rev", "reverend"}, {"lt", "lieutenant"}, {"hon", "honorable"},
    {"sgt", "sergeant"}, {"capt", "captain"}, {"esq", "esquire"},   {"ltd", "limited"},
    {"col", "colonel"},  {"ft", "fort"},      {"etc", "et cetera"}, {"btw", "by the way"},
}};

constexpr std::string_view streetExpansion = "street";

// The abbreviation that after a number is the symbol of its unit, which the number reader names
// ("6 ft" six feet).
constexpr std::string_view unitSymbolLetters = "ft";

// The blanks the number reader takes between a number and its unit.
constexpr std::array<char32_t, 5> blanksBeforeUnit = {U' ', 0x00A0, 0x2007, 0x2009, 0x202F};

// Capitalised words that open sentences and name no one: after "St." they start the next
// sentence ("Elm St. The shop opens at nine"), not the saint's name.
constexpr std::array<std::string_view, 32> sentenceOpeners = {
    "The", "A",    "An", "This", "That", "These", "Those", "It",  "Its",   "He",    "She",
    "We",  "They", "I",  "You",  "My",   "Our",   "His",   "Her", "Their", "There", "Then",
    "But", "And",  "Or", "So",   "If",   "When",  "In",    "On",  "At",    "As",
};

constexpr std::size_t longestAbbreviation = 4;

std::size_t byteAt(std::string_view text, std::size_t offset) {
    return static_cast<unsigned char>(text[offset]);
}

bool isAsciiLetter(std::size_t byte) {
    return (byte | 0x20U) >= 'a' && (byte | 0x20U) <= 'z';
}

bool isAsciiDigit(std::size_t byte) {
    return byte >= '0' && byte <= '9';
}

bool isAsciiWordByte(std::size_t byte) {
    return isAsciiLetter(byte) || isAsciiDigit(byte) || byte == '_';
}

// Bytes that may start a letter of an abbreviation: the ASCII letters, and the first bytes of the
// scalars whose case folding gives letters an abbreviation holds ("ſ" s, "ﬅ" and "ﬆ" st).
constexpr std::array<bool, 256> mayStartLetter = [] {
    std::array<bool, 256> starts{};
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        starts[static_cast<unsigned char>(letter)] = true;
        starts[static_cast<unsigned char>(letter - 'a' + 'A')] = true;
    }
    starts[0xC5] = true;
    starts[0xEF] = true;
    return starts;
}();

// The letters of a word as far as an abbreviation could hold them, in lower case, packed one
// byte each from the lowest, and how many the word has.
class FoldedWord {
  public:
    void append(char letter) {
        if (count_ < longestAbbreviation) {
            packed_ |= static_cast<std::uint32_t>(static_cast<unsigned char>(letter) | 0x20U)
                       << (8 * count_);
        }
        ++count_;
    }

    // Passes the letters at the offset, as many as stand there, and gives the offset after them.
    std::size_t passLetters(std::string_view text, std::size_t offset) {
        while (offset < text.size()) {
            const std::size_t byte = byteAt(text, offset);
            if (isAsciiLetter(byte)) {
                append(static_cast<char>(byte));
                ++offset;
                continue;
            }
            const std::string_view rest = text.substr(offset);
            if (rest.starts_with("\u017F")) {
                append('s');
                offset += 2;
            } else if (rest.starts_with("\uFB05") || rest.starts_with("\uFB06")) {
                append('s');
                append('t');
                offset += 3;
            } else {
                break;
            }
        }
        return offset;
    }

    bool empty() const { return count_ == 0; }

    const Abbreviation* abbreviation() const {
        if (count_ < 2 || count_ > longestAbbreviation) {
            return nullptr;
        }
        const auto* found = std::ranges::find(packedLetters, packed_);
        return found == packedLetters.end()
                   ? nullptr
                   : &abbreviations[static_cast<std::size_t>(found - packedLetters.begin())];
    }

  private:
    // Each abbreviation's letters packed as a word's are.
    static constexpr std::array<std::uint32_t, abbreviations.size()> packedLetters = [] {
        std::array<std::uint32_t, abbreviations.size()> packed{};
        for (std::size_t index = 0; index < abbreviations.size(); ++index) {
            for (std::size_t letter = 0; letter < abbreviations[index].letters.size(); ++letter) {
                packed[index] |= static_cast<std::uint32_t>(static_cast<unsigned char>(
                                     abbreviations[index].letters[letter]))
                                 << (8 * letter);
            }
        }
        return packed;
    }();

    std::uint32_t packed_ = 0;
    std::size_t count_ = 0;
};

// Where an expression's "\b" parts the word from the text before it: an ASCII byte before it
// tells at once, and a character beyond ASCII is read as expressions read it.
bool startsAWord(std::string_view text, std::size_t start) {
    if (start == 0) {
        return true;
    }
    const std::size_t before = byteAt(text, start - 1);
    return before < 0x80 ? !isAsciiWordByte(before)
                         : platform::text::isExpressionWordBoundary(text, start);
}

bool endsAWord(std::string_view text, std::size_t end) {
    if (end == text.size()) {
        return true;
    }
    const std::size_t after = byteAt(text, end);
    return after < 0x80 ? !isAsciiWordByte(after)
                        : platform::text::isExpressionWordBoundary(text, end);
}

// The scalar that ends at the offset (offset > 0) and where it starts; U+FFFD where the bytes
// before the offset end no well-formed scalar.
struct ScalarBefore {
    char32_t scalar = 0;
    std::size_t start = 0;
};

ScalarBefore scalarBefore(std::string_view text, std::size_t offset) {
    const std::size_t last = byteAt(text, offset - 1);
    if (last < 0x80) {
        return {static_cast<char32_t>(last), offset - 1};
    }
    std::size_t start = offset - 1;
    while (start > 0 && offset - start < 4 && (byteAt(text, start) & 0xC0U) == 0x80) {
        --start;
    }
    const std::string_view bytes = text.substr(start, offset - start);
    if (platform::text::firstScalarLength(bytes) == bytes.size()) {
        return {platform::text::firstScalar(bytes), start};
    }
    return {platform::text::replacementCharacter, offset - 1};
}

bool isDecimalDigit(char32_t scalar) {
    return scalar < 0x80 ? isAsciiDigit(scalar)
                         : platform::text::decimalDigitValue(scalar).has_value();
}

// A decimal digit of any script right before the word, or before one blank the number reader
// takes between a number and its unit.
bool followsANumber(std::string_view text, std::size_t start) {
    if (start == 0) {
        return false;
    }
    const ScalarBefore before = scalarBefore(text, start);
    if (isDecimalDigit(before.scalar)) {
        return true;
    }
    return std::ranges::find(blanksBeforeUnit, before.scalar) != blanksBeforeUnit.end() &&
           before.start > 0 && isDecimalDigit(scalarBefore(text, before.start).scalar);
}

bool isBlank(std::size_t byte) {
    return byte == ' ' || byte == '\t';
}

bool isUppercase(char32_t scalar) {
    return scalar < 0x80 ? scalar >= 'A' && scalar <= 'Z'
                         : platform::text::hasUppercaseProperty(scalar);
}

// Whether the word before the blanks that end at the offset is a name (its first letter a
// capital) or an ordinal in digits ("5th", "42nd").
bool followsANameOrOrdinal(std::string_view text, std::size_t end) {
    std::size_t wordEnd = end;
    while (wordEnd > 0 && isBlank(byteAt(text, wordEnd - 1))) {
        --wordEnd;
    }
    if (wordEnd == end || wordEnd == 0) {
        return false;
    }
    std::size_t wordStart = wordEnd;
    char32_t first = 0;
    while (wordStart > 0) {
        const ScalarBefore before = scalarBefore(text, wordStart);
        const bool letterOrDigit =
            before.scalar < 0x80
                ? isAsciiLetter(before.scalar) || isAsciiDigit(before.scalar)
                : platform::text::isAlphabetic(before.scalar) || isDecimalDigit(before.scalar);
        if (!letterOrDigit) {
            break;
        }
        first = before.scalar;
        wordStart = before.start;
    }
    if (wordStart == wordEnd) {
        return false;
    }
    const std::string_view word = text.substr(wordStart, wordEnd - wordStart);
    const std::size_t digits = word.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string_view::npos && word.size() - digits == 2) {
        const std::string_view ending = word.substr(digits);
        return std::ranges::any_of(std::array<std::string_view, 4>{"st", "nd", "rd", "th"},
                                   [ending](std::string_view ordinal) {
                                       return (ending[0] | 0x20) == ordinal[0] &&
                                              (ending[1] | 0x20) == ordinal[1];
                                   });
    }
    return isUppercase(first);
}

// Whether a name follows the word that ends at the offset, past a period and blanks: a word
// whose first letter is a capital and that opens no sentence.
bool precedesAName(std::string_view text, std::size_t end) {
    std::size_t next = end;
    if (next < text.size() && text[next] == '.') {
        ++next;
    }
    while (next < text.size() && isBlank(byteAt(text, next))) {
        ++next;
    }
    if (next == text.size()) {
        return false;
    }
    const std::string_view rest = text.substr(next);
    if (!isUppercase(platform::text::firstScalar(rest))) {
        return false;
    }
    std::size_t wordLength = 0;
    while (wordLength < rest.size() && isAsciiLetter(byteAt(rest, wordLength))) {
        ++wordLength;
    }
    const bool wordEnds = wordLength == rest.size() || !isAsciiWordByte(byteAt(rest, wordLength));
    return !(wordEnds && std::ranges::find(sentenceOpeners, rest.substr(0, wordLength)) !=
                             sentenceOpeners.end());
}

// Whether the word from start to end is a label inside an address: between a point, "@" or slash
// after a letter or digit and another before a lower-case letter or digit ("bbc.co.uk",
// "jo.st@mail.com"). "Mrs.Mr." and "Mr.Smith" are no address.
bool insideAnAddress(std::string_view text, std::size_t start, std::size_t end) {
    const auto joins = [](std::size_t byte) { return byte == '.' || byte == '@' || byte == '/'; };
    if (start < 2 || end + 1 >= text.size() || !joins(byteAt(text, start - 1)) ||
        !joins(byteAt(text, end))) {
        return false;
    }
    const std::size_t before = byteAt(text, start - 2);
    const std::size_t after = byteAt(text, end + 1);
    return (isAsciiLetter(before) || isAsciiDigit(before)) &&
           ((after >= 'a' && after <= 'z') || isAsciiDigit(after));
}

// The expansion of the abbreviation that stands from start to end, or none where it is not
// spelled out there.
std::optional<std::string_view> expansionAt(std::string_view text, std::size_t start,
                                            std::size_t end, const Abbreviation& abbreviation) {
    if ((abbreviation.letters == unitSymbolLetters && followsANumber(text, start)) ||
        insideAnAddress(text, start, end)) {
        return std::nullopt;
    }
    // A street's name is written with a capital, and so is its "St".
    if (abbreviation.letters == saintLetters && text[start] == 'S' &&
        followsANameOrOrdinal(text, start) && !precedesAName(text, end)) {
        return streetExpansion;
    }
    return abbreviation.expansion;
}

}  // namespace

std::optional<std::string> expandedWhereAny(std::string_view text) {
    std::string result;
    std::size_t copied = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (!mayStartLetter[byteAt(text, offset)]) {
            ++offset;
            continue;
        }
        const std::size_t start = offset;
        FoldedWord word;
        offset = word.passLetters(text, offset);
        if (word.empty()) {
            ++offset;
            continue;
        }
        const Abbreviation* abbreviation = word.abbreviation();
        if (abbreviation == nullptr || !startsAWord(text, start) || !endsAWord(text, offset)) {
            continue;
        }
        const std::optional<std::string_view> expansion =
            expansionAt(text, start, offset, *abbreviation);
        if (!expansion) {
            continue;
        }
        if (result.empty()) {
            result.reserve(text.size() + text.size() / 8);
            platform::system::populatePagesForWriting(result.data(), text.size());
        }
        result.append(text, copied, start - copied);
        result.append(*expansion);
        copied = offset;
    }
    if (copied == 0) {
        return std::nullopt;
    }
    result.append(text, copied);
    return result;
}

std::string expanded(std::string text) {
    std::optional<std::string> spelledOut = expandedWhereAny(text);
    return spelledOut ? std::move(*spelledOut) : std::move(text);
}

}  // namespace sonavex::LuxTtsAbbreviations
