#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutletNormalization.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/System/PagePopulation.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/Replacing.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressScanning.h"

namespace sonavex::JapaneseCutlet {

namespace {

constexpr char32_t waveDash = 0x301C;
constexpr char32_t fullWidthTilde = 0xFF5E;

// The user-perceived characters of a well-formed text, as views into it.
using CharacterViews = std::vector<std::string_view>;

const std::map<std::string, std::string, std::less<>>& katakanaPhoneticExtensions() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"ㇰ", "ク"}, {"ㇱ", "シ"}, {"ㇲ", "ス"}, {"ㇳ", "ト"}, {"ㇴ", "ヌ"}, {"ㇵ", "ハ"},
        {"ㇶ", "ヒ"}, {"ㇷ", "フ"}, {"ㇸ", "ヘ"}, {"ㇹ", "ホ"}, {"ㇺ", "ム"}, {"ㇻ", "ラ"},
        {"ㇼ", "リ"}, {"ㇽ", "ル"}, {"ㇾ", "レ"}, {"ㇿ", "ロ"},
    };
    return table;
}

bool isDecimalScalar(char32_t scalar) {
    return platform::text::generalCategory(scalar) ==
           platform::text::GeneralCategory::decimalNumber;
}

// The text with a tilde before a digit read から and small katakana written full size.
std::string replacingTildesAndSmallKatakana(std::string_view text) {
    const CharacterViews characters = platform::text::graphemeClusterViews(text);
    const auto& extensions = katakanaPhoneticExtensions();
    std::string result;
    for (std::size_t index = 0; index < characters.size(); ++index) {
        const std::string_view character = characters[index];
        const bool tilde = character == "\u301C" || character == "\uFF5E";
        if (tilde && index + 1 < characters.size() && isDecimalDigit(characters[index + 1])) {
            result += "から";
        } else if (const auto found = extensions.find(character); found != extensions.end()) {
            result += found->second;
        } else {
            result += character;
        }
    }
    return result;
}

// A character the number reader reads as a number of its own, which NFKC would turn into digits
// that read otherwise ("½" into "1⁄2", so that "1½" would read as eleven halves; "²" into "2";
// "Ⅻ" into the letters "XII"): a vulgar fraction, or a raised, lowered, enclosed or Roman
// numeral.
bool isDrawnNumber(char32_t scalar) {
    return Numbers::vulgarFraction(scalar) || Numbers::lookAlikeNumber(scalar);
}

constexpr char32_t fullWidthFullStop = 0xFF0E;
constexpr std::string_view fullWidthFullStopText = "\uFF0E";

// A Latin letter, in ASCII or full width.
bool isLatinLetter(char32_t scalar) {
    const char32_t folded = scalar >= 0xFF21 && scalar <= 0xFF5A ? scalar - 0xFF21 + U'A' : scalar;
    return (folded >= U'A' && folded <= U'Z') || (folded >= U'a' && folded <= U'z');
}

// Whether a full-width full stop ends a sentence: after a letter (a kana, an ideograph or one of
// an alphabet), as the ideographic full stop does, where between digits it is their decimal
// point ("３．１４"), and before a Latin letter the point of a web address ("ｍａｉｌ．ｃｏｍ").
// NFKC would make it an ASCII point, which the number reader takes for the decimals of a number
// after it ("好．110人" is no "好.110人").
bool stopEndsSentence(std::optional<char32_t> before, char32_t after) {
    return before && platform::text::isLetter(*before) && !isLatinLetter(after);
}

bool isKanaOrCommonIdeograph(char32_t scalar) {
    return (scalar >= 0x3041 && scalar <= 0x3096) || (scalar >= 0x30A1 && scalar <= 0x30FA) ||
           (scalar >= 0x4E00 && scalar <= 0x9FFF);
}

// Whether NFKC leaves the character at `offset` as written: a drawn number, or a full-width full
// stop that ends a sentence. ASCII, kana and the common ideographs, most of a line, are neither
// and are passed at once; the character after is decoded for a full-width full stop alone.
bool keptFromComposing(std::string_view text, std::size_t offset,
                       const Numbers::Character& character, std::optional<char32_t> before) {
    if (character.scalar < 0x80 || isKanaOrCommonIdeograph(character.scalar)) {
        return false;
    }
    if (character.scalar == fullWidthFullStop) {
        return stopEndsSentence(before,
                                Numbers::characterAt(text, offset + character.length).scalar);
    }
    return isDrawnNumber(character.scalar);
}

// NFKC of the text, the drawn numbers kept as they are for the number reader, and the full-width
// full stops that end a sentence kept until it has read the numbers after them.
std::string composingAllButDrawnNumbersAndStops(std::string_view text) {
    std::string result;
    std::size_t composedUpTo = 0;
    std::optional<char32_t> before;
    for (std::size_t offset = 0; offset < text.size();) {
        const Numbers::Character character = Numbers::characterAt(text, offset);
        if (keptFromComposing(text, offset, character, before)) {
            result += platform::text::compatibilityComposition(
                text.substr(composedUpTo, offset - composedUpTo));
            result += text.substr(offset, character.length);
            composedUpTo = offset + character.length;
        }
        before = character.scalar;
        offset += character.length;
    }
    result += platform::text::compatibilityComposition(text.substr(composedUpTo));
    return result;
}

// What a piece of text holds that the steps before the number reader look for: a decimal digit
// (after which a tilde is read から) or a small katakana of U+31F0...U+31FF, and a tilde or a
// small katakana, without both of which the first step gives the text back unchanged (nearly
// every piece with a digit holds no tilde, and is composed where it stands); a drawn number,
// which NFKC must keep, or a full-width full stop, which it may have to. ASCII text other than
// digits is passed over a byte at a time, as prose mostly is.
struct PieceContents {
    bool digitOrSmallKatakana = false;
    bool tildeOrSmallKatakana = false;
    bool drawnNumber = false;
    bool fullWidthStop = false;
};

PieceContents contentsOf(std::string_view text) {
    PieceContents contents;
    for (std::size_t index = 0;
         index < text.size() && !(contents.digitOrSmallKatakana && contents.tildeOrSmallKatakana &&
                                  contents.drawnNumber && contents.fullWidthStop);) {
        const char byte = text[index];
        if (static_cast<unsigned char>(byte) < 0x80) {
            contents.digitOrSmallKatakana |= byte >= '0' && byte <= '9';
            ++index;
            continue;
        }
        const Numbers::Character character = Numbers::characterAt(text, index);
        // Kana and the common ideographs, most of Japanese text, are letters, none of them a
        // digit, a drawn number or a stop: their category is not asked.
        if (isKanaOrCommonIdeograph(character.scalar)) {
            index += character.length;
            continue;
        }
        const bool smallKatakana = character.scalar >= 0x31F0 && character.scalar <= 0x31FF;
        contents.tildeOrSmallKatakana |=
            smallKatakana || character.scalar == 0x301C || character.scalar == 0xFF5E;
        const auto category = platform::text::generalCategory(character.scalar);
        if (smallKatakana || category == platform::text::GeneralCategory::decimalNumber) {
            contents.digitOrSmallKatakana = true;
        } else if (category == platform::text::GeneralCategory::otherNumber ||
                   category == platform::text::GeneralCategory::letterNumber) {
            contents.drawnNumber |= isDrawnNumber(character.scalar);
        } else {
            contents.fullWidthStop |= character.scalar == fullWidthFullStop;
        }
        index += character.length;
    }
    return contents;
}

// Whether a text holds a decimal digit of any script, or what may start a form the number reader
// reads without digits: an opening bracket before a day's letter ("(日・月)"; the reader tells
// days of the week from the brackets of prose) or a sign that compares letters alone ("x≦y").
bool holdsDigitOrFormWithoutDigit(std::string_view text) {
    // The ASCII bytes the walk stops at, told by one look each: the digits and the bracket.
    static constexpr auto stops = [] {
        std::array<bool, 0x80> bytes{};
        for (char byte = '0'; byte <= '9'; ++byte) {
            bytes[static_cast<unsigned char>(byte)] = true;
        }
        bytes['('] = true;
        return bytes;
    }();
    for (std::size_t index = 0; index < text.size();) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte < 0x80) {
            if (stops[byte] && (byte != '(' || Numbers::mayOpenBracketedWeekdayAt(text, index))) {
                return true;
            }
            ++index;
            continue;
        }
        // Kana and the common ideographs, most of a line, are no digits: their category is not
        // asked.
        const Numbers::Character character = Numbers::characterAt(text, index);
        if (!isKanaOrCommonIdeograph(character.scalar) &&
            (isDecimalScalar(character.scalar) ||
             Numbers::comparesLettersAlone(character.scalar))) {
            return true;
        }
        index += character.length;
    }
    return false;
}

// Whether a piece may start with the scalar after a line feed or an ideographic full stop:
// printable ASCII, kana and the common ideographs stand alone in every step (none combines with
// what precedes it, in NFKC or in a user-perceived character).
bool startsPieceCleanly(char32_t scalar) {
    return (scalar >= 0x20 && scalar <= 0x7E) || isKanaOrCommonIdeograph(scalar);
}

// The end of the piece of well-formed text that starts at `start`: a few kilobytes on, after a
// line feed or an ideographic full stop followed by a character that starts a piece cleanly, or
// after a space followed by kana or an ideograph. The steps taken piece by piece look no further
// than the next character (a tilde before a digit) or the marks that combine with a character,
// and the character after such a place combines with nothing before it. The number reader looks
// further (the words around a score, a telephone number's announcing words): it reads the whole
// text once its pieces are composed, so that no reading depends on where a piece ends. The
// text's end when there is no such place.
std::size_t endOfPiece(std::string_view text, std::size_t start) {
    constexpr std::string_view fullStop = "\u3002";
    std::size_t index = start + composedPieceBytes;
    while (index < text.size()) {
        // Back to the start of a scalar.
        while (index > start && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) {
            --index;
        }
        const std::string_view before = text.substr(0, index);
        const std::string_view rest = text.substr(index);
        const char32_t next = platform::text::firstScalar(rest);
        if (((before.ends_with('\n') || before.ends_with(fullStop)) && startsPieceCleanly(next)) ||
            (before.ends_with(' ') && isKanaOrCommonIdeograph(next))) {
            return index;
        }
        index += platform::text::firstScalarLength(rest);
    }
    return text.size();
}

// Makes room in the composed text for a piece of `more` bytes, composed from the text up to
// `composedUpTo`: when it outgrows its buffer, the buffer is sized for the rest of the text
// composed as densely as the text so far, and a quarter more, so that a long text is moved once at
// most in nearly every text, its room asked for as huge pages where it is large (reserveRoom).
void reserveForPiece(std::string& composed, std::size_t more, std::size_t composedUpTo,
                     std::size_t textSize) {
    const std::size_t needed = composed.size() + more;
    if (needed <= composed.capacity()) {
        return;
    }
    const double density = static_cast<double>(needed) / static_cast<double>(composedUpTo);
    const auto rest = static_cast<double>(textSize - composedUpTo);
    platform::system::reserveRoom(composed,
                                  needed + static_cast<std::size_t>(rest * density * 1.25));
}

// One piece of well-formed text with its tildes, small katakana and compatibility forms composed,
// and what the number reader will find in it.
struct ComposedPiece {
    std::string text;
    // A digit, a drawn number, a mark of a web address or a form without digits (days of the week
    // in brackets, letters compared: "(日・月)", "x≦y") for the number reader to read.
    bool holdsNumber = false;
    // A full-width full stop kept for the reader, to be composed once it has read.
    bool holdsKeptStop = false;
};

ComposedPiece composedPiece(std::string_view piece) {
    // Prose holds no number nor web address: the steps that read them cost no more than the look
    // for one.
    const PieceContents contents = contentsOf(piece);
    const bool replaces = contents.digitOrSmallKatakana && contents.tildeOrSmallKatakana;
    const std::string replaced = replaces ? replacingTildesAndSmallKatakana(piece) : std::string();
    const std::string_view text = replaces ? replaced : piece;
    ComposedPiece composed;
    composed.text = contents.drawnNumber || contents.fullWidthStop
                        ? composingAllButDrawnNumbersAndStops(text)
                        : platform::text::compatibilityComposition(text);
    composed.holdsNumber = contents.drawnNumber || holdsDigitOrFormWithoutDigit(composed.text) ||
                           Numbers::mayHoldWebAddress(composed.text);
    composed.holdsKeptStop = contents.fullWidthStop;
    return composed;
}

}  // namespace

bool isDecimalDigit(std::string_view character) {
    return !character.empty() && platform::text::firstScalarLength(character) == character.size() &&
           isDecimalScalar(platform::text::firstScalar(character));
}

std::string normalize(std::string_view text) {
    // Ill-formed bytes read as U+FFFD in every step; repairing them first lets the steps work
    // on views into the text.
    const std::string repaired =
        platform::text::isWellFormedUTF8(text) ? std::string() : platform::text::repairedUTF8(text);
    const std::string_view wellFormed = repaired.empty() ? text : std::string_view(repaired);
    // Piece by piece, so that the characters of one piece stay in the cache however long the
    // text is; the pieces end where no step taken piece by piece looks across.
    std::string composed;
    bool holdsNumber = false;
    bool holdsKeptStop = false;
    std::size_t start = 0;
    while (start < wellFormed.size()) {
        const std::size_t end = endOfPiece(wellFormed, start);
        ComposedPiece piece = composedPiece(wellFormed.substr(start, end - start));
        // The first piece is taken as it is, the whole text where it holds no place to part it:
        // a long text is not copied into a second buffer as large.
        if (composed.empty()) {
            composed = std::move(piece.text);
        } else {
            reserveForPiece(composed, piece.text.size(), end, wellFormed.size());
            composed += piece.text;
        }
        holdsNumber = holdsNumber || piece.holdsNumber;
        holdsKeptStop = holdsKeptStop || piece.holdsKeptStop;
        start = end;
    }
    // The numbers of the whole text at once: the words that decide a number's reading may stand
    // in the piece before or after its own. What was composed from well-formed text is so.
    if (holdsNumber) {
        composed = Numbers::readNumbersOfWellFormedText(composed, Numbers::japaneseNumberSpeller());
    }
    // The stops kept for the reader are composed as the rest was.
    if (holdsKeptStop) {
        platform::text::replaceAll(composed, fullWidthFullStopText, ".");
    }
    return composed;
}

std::string foldingHalfWidthForms(std::string_view text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    std::string result;
    std::u32string pending;
    const auto flush = [&] {
        if (!pending.empty()) {
            result += platform::text::compatibilityComposition(platform::text::utf8(pending));
            pending.clear();
        }
    };
    for (std::size_t index = 0; index < scalars.size(); ++index) {
        const char32_t scalar = scalars[index];
        if (scalar >= 0xFF61 && scalar <= 0xFF9F) {
            pending.push_back(scalar);
            continue;
        }
        flush();
        const bool digitFollows = index + 1 < scalars.size() && isDecimalScalar(scalars[index + 1]);
        result +=
            platform::text::utf8(scalar == fullWidthTilde && digitFollows ? waveDash : scalar);
    }
    flush();
    return result;
}

}  // namespace sonavex::JapaneseCutlet
