#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutletNormalization.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseNumberReader.h"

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

// The ASCII digit of a character that is one decimal digit of any script (NFKC has already
// made the full-width ones ASCII; Arabic-Indic, Devanagari and the like stay); none otherwise.
std::optional<char> asciiDigitOf(std::string_view character) {
    if (character.size() == 1) {
        return character[0] >= '0' && character[0] <= '9' ? std::optional(character[0])
                                                          : std::nullopt;
    }
    if (!isDecimalDigit(character)) {
        return std::nullopt;
    }
    const auto value = platform::text::decimalDigitValue(platform::text::firstScalar(character));
    return static_cast<char>('0' + value.value_or(0));
}

bool isDigitAt(const CharacterViews& characters, std::size_t index) {
    return index < characters.size() && asciiDigitOf(characters[index]).has_value();
}

// Whether the characters from `index` on are exactly three digits not followed by a fourth.
bool startsThousandsGroup(const CharacterViews& characters, std::size_t index) {
    for (std::size_t offset = 0; offset < 3; ++offset) {
        if (!isDigitAt(characters, index + offset)) {
            return false;
        }
    }
    return !isDigitAt(characters, index + 3);
}

// The reading of a run of digits that may hold thousands separators and one decimal point.
std::string readingOfNumber(std::string_view run) {
    const std::size_t point = run.find('.');
    if (point == std::string_view::npos) {
        return JapaneseNumberReader::hiragana(run);
    }
    std::string reading = JapaneseNumberReader::hiragana(run.substr(0, point)) + "てん";
    for (const char digit : run.substr(point + 1)) {
        reading += JapaneseNumberReader::hiragana(std::string_view(&digit, 1));
    }
    return reading;
}

// The word a currency sign is read as, after the amount (NFKC has made "￥" "¥").
std::optional<std::string_view> currencyWord(std::string_view character) {
    static const std::map<std::string, std::string, std::less<>> words = {
        {"$", "ドル"}, {"€", "ユーロ"}, {"£", "ポンド"}, {"¥", "円"}};
    const auto found = words.find(character);
    return found == words.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}

// Han ideographs (and 〇) and kana: letters of the scripts that write a sign straight after a
// word ("気温-5度").
bool isIdeographOrKana(char32_t scalar) {
    return (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
           (scalar >= 0xF900 && scalar <= 0xFAFF) || (scalar >= 0x20000 && scalar <= 0x2FA1F) ||
           (scalar >= 0x30000 && scalar <= 0x3134F) || scalar == 0x3007 ||
           (scalar >= 0x3040 && scalar <= 0x30FF);
}

// Whether a minus sign, a bare decimal point or a clock time at `index` starts a number: at
// the start of the text, or after anything but a digit ("3-5"), a letter of an alphabet
// ("COVID-19", "v.5"), a mark, or a character that joins the parts of a number or a code
// ("1.2.3", "1,-2", "a/-5", "1:00:00").
bool startsNumberAt(const CharacterViews& characters, std::size_t index) {
    if (index == 0) {
        return true;
    }
    const std::string_view previous = characters[index - 1];
    const char32_t scalar = platform::text::firstScalar(previous);
    if (platform::text::isLetter(scalar)) {
        return isIdeographOrKana(scalar);
    }
    const auto category = platform::text::generalCategory(scalar);
    const bool mark = category == platform::text::GeneralCategory::nonspacingMark ||
                      category == platform::text::GeneralCategory::spacingMark ||
                      category == platform::text::GeneralCategory::enclosingMark;
    return !mark && category != platform::text::GeneralCategory::decimalNumber &&
           std::u32string_view(U".,:-\u2212/_'").find(scalar) == std::u32string_view::npos;
}

// The words a vulgar fraction is read as, denominator first: "½" gives にぶんのいち; none for
// any other character.
std::optional<std::string> fractionReading(std::string_view character) {
    const std::u32string scalars = platform::text::unicodeScalars(character);
    if (scalars.size() != 1 || platform::text::generalCategory(scalars[0]) !=
                                   platform::text::GeneralCategory::otherNumber) {
        return std::nullopt;
    }
    // The compatibility form of a vulgar fraction is numerator, U+2044 FRACTION SLASH,
    // denominator: "1⁄2".
    const std::string parts = platform::text::compatibilityDecomposition(character);
    constexpr std::string_view fractionSlash = "\u2044";
    const std::size_t slash = parts.find(fractionSlash);
    const auto isDigits = [](std::string_view digits) {
        return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string_view numerator = std::string_view(parts).substr(0, slash);
    const std::string_view denominator =
        slash == std::string::npos ? std::string_view()
                                   : std::string_view(parts).substr(slash + fractionSlash.size());
    if (!isDigits(numerator) || !isDigits(denominator)) {
        return std::nullopt;
    }
    return JapaneseNumberReader::hiragana(denominator) + "ぶんの" +
           JapaneseNumberReader::hiragana(numerator);
}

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
        } else if (const auto fraction = fractionReading(character)) {
            // Read here, before NFKC would turn "1½" into "11⁄2": a whole number written
            // before it is joined with と ("1½" is いちとにぶんのいち), a minus sign that starts
            // it is マイナス, and a fraction on its own starts with a space as a number's
            // reading does.
            const bool afterDigit = index > 0 && isDecimalDigit(characters[index - 1]);
            const bool afterMinus =
                index > 0 && (characters[index - 1] == "-" || characters[index - 1] == "\u2212") &&
                startsNumberAt(characters, index - 1);
            if (afterMinus) {
                result.resize(result.size() - characters[index - 1].size());
            }
            result += (afterDigit ? "と" : afterMinus ? " マイナス" : " ") + *fraction;
        } else {
            result += character;
        }
    }
    return result;
}

// A clock time from `index` on, hours (0 to 24, one or two digits), minutes and optionally
// seconds (two digits each, 00 to 59) between colons, with no digit, colon-and-digit or
// point-and-digit after it, and its reading; `length` is the characters it takes.
struct ClockTime {
    std::string reading;
    std::size_t length;
};

std::optional<ClockTime> clockTimeAt(const CharacterViews& characters, std::size_t index) {
    const auto digitsAt = [&](std::size_t from, std::size_t count) {
        std::string digits;
        for (std::size_t offset = 0; offset < count; ++offset) {
            const auto digit = from + offset < characters.size()
                                   ? asciiDigitOf(characters[from + offset])
                                   : std::nullopt;
            if (!digit) {
                return std::string();
            }
            digits += *digit;
        }
        return digits;
    };
    const auto isAt = [&](std::size_t at, std::string_view character) {
        return at < characters.size() && characters[at] == character;
    };
    const auto continuesNumber = [&](std::size_t at) {
        return isDigitAt(characters, at) ||
               ((isAt(at, ":") || isAt(at, ".")) && isDigitAt(characters, at + 1));
    };
    if (!startsNumberAt(characters, index)) {
        return std::nullopt;
    }
    const std::size_t hourDigits = isDigitAt(characters, index + 1) ? 2 : 1;
    const std::string hours = digitsAt(index, hourDigits);
    std::size_t end = index + hourDigits;
    if (!isAt(end, ":")) {
        return std::nullopt;
    }
    const std::string minutes = digitsAt(end + 1, 2);
    if (minutes.empty() || std::stoi(hours) > 24 || std::stoi(minutes) > 59) {
        return std::nullopt;
    }
    end += 3;
    std::string seconds;
    if (isAt(end, ":")) {
        seconds = digitsAt(end + 1, 2);
        if (seconds.empty() || std::stoi(seconds) > 59) {
            return std::nullopt;
        }
        end += 3;
    }
    if (continuesNumber(end)) {
        return std::nullopt;
    }
    return ClockTime{JapaneseNumberReader::clockTime(hours, minutes, seconds), end - index};
}

// Each number replaced by a space and its reading: digits with their thousands separators and
// decimal point, a minus sign before them (マイナス), a currency sign before or after them
// (read after the amount) or a percent sign after them (パーセント); a clock time.
std::string spellingOutNumbers(std::string_view text) {
    const CharacterViews characters = platform::text::graphemeClusterViews(text);
    std::string result;
    std::string run;
    bool minus = false;
    std::optional<std::string_view> currencyBefore;
    const auto endRun = [&](std::string_view suffix) {
        result += minus ? " マイナス" : " ";
        result += readingOfNumber(run);
        result += suffix;
        result += currencyBefore.value_or("");
        run.clear();
        minus = false;
        currencyBefore.reset();
    };
    for (std::size_t index = 0; index < characters.size(); ++index) {
        const std::string_view character = characters[index];
        const bool signBefore = minus || currencyBefore.has_value();
        if (const auto digit = asciiDigitOf(character)) {
            if (run.empty() && !signBefore) {
                if (const auto time = clockTimeAt(characters, index)) {
                    result += " " + time->reading;
                    index += time->length - 1;
                    continue;
                }
            }
            run += *digit;
            continue;
        }
        const bool hasPoint = run.find('.') != std::string::npos;
        const bool digitFollows = isDigitAt(characters, index + 1);
        const bool separator = character == "," && !run.empty() && !hasPoint &&
                               startsThousandsGroup(characters, index + 1);
        const bool point = character == "." && !run.empty() && !hasPoint && digitFollows;
        if (separator || point) {
            run += character;
            continue;
        }
        if (!run.empty()) {
            const auto currency = currencyBefore ? std::nullopt : currencyWord(character);
            if (character == "%") {
                endRun("パーセント");
            } else if (currency) {
                endRun(*currency);
            } else {
                endRun("");
                result += character;
            }
            continue;
        }
        const auto followedBy = [&](std::size_t offset, std::string_view next) {
            return index + offset < characters.size() && characters[index + offset] == next;
        };
        const bool numberFollows =
            digitFollows || (followedBy(1, ".") && isDigitAt(characters, index + 2));
        // A minus sign may also stand before a currency sign ("-$5").
        const bool amountFollows = numberFollows || (index + 1 < characters.size() &&
                                                     currencyWord(characters[index + 1]) &&
                                                     isDigitAt(characters, index + 2));
        const bool startsNumber = signBefore || startsNumberAt(characters, index);
        if (character == "." && digitFollows && startsNumber) {
            // A bare decimal point: the number starts at zero (".5" is ゼロてんご).
            run = "0.";
        } else if ((character == "-" || character == "\u2212") && amountFollows && startsNumber &&
                   !signBefore) {
            minus = true;
        } else if (const auto currency = currencyWord(character);
                   currency && numberFollows && !currencyBefore) {
            currencyBefore = currency;
        } else {
            result += character;
        }
    }
    if (!run.empty()) {
        endRun("");
    }
    return result;
}

// Whether the text holds an ASCII digit or a scalar beyond ASCII that passes the test; ASCII
// text other than digits is passed over a byte at a time, as prose mostly is.
template <typename Test>
bool holdsDigitOrScalar(std::string_view text, Test test) {
    for (std::size_t index = 0; index < text.size();) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte < 0x80) {
            if (byte >= '0' && byte <= '9') {
                return true;
            }
            ++index;
            continue;
        }
        const std::string_view rest = text.substr(index);
        if (test(platform::text::firstScalar(rest))) {
            return true;
        }
        index += platform::text::firstScalarLength(rest);
    }
    return false;
}

// Whether a piece of text holds anything the first step rewrites: a decimal digit (after
// which a tilde is read から), a vulgar fraction or another number character, or a small
// katakana of U+31F0...U+31FF. Without one, that step gives the text back unchanged.
bool mayHoldNumberOrSmallKatakana(std::string_view text) {
    return holdsDigitOrScalar(text, [](char32_t scalar) {
        if (scalar >= 0x31F0 && scalar <= 0x31FF) {
            return true;
        }
        const auto category = platform::text::generalCategory(scalar);
        return category == platform::text::GeneralCategory::decimalNumber ||
               category == platform::text::GeneralCategory::otherNumber;
    });
}

// Whether a text holds a decimal digit of any script, without which no number is spelled out.
bool holdsDecimalDigit(std::string_view text) {
    return holdsDigitOrScalar(text, isDecimalScalar);
}

// Whether a scalar may start a piece after a line feed, a space or an ideographic full stop:
// printable ASCII, kana and the common ideographs stand alone in every step (none combines
// with what precedes it, in NFKC or in a user-perceived character).
bool startsPieceCleanly(char32_t scalar) {
    return (scalar >= 0x20 && scalar <= 0x7E) || (scalar >= 0x3041 && scalar <= 0x3096) ||
           (scalar >= 0x30A1 && scalar <= 0x30FA) || (scalar >= 0x4E00 && scalar <= 0x9FFF);
}

// The end of the piece of well-formed text that starts at `start`: a few kilobytes on, after a
// line feed, a space or an ideographic full stop followed by a character that starts a piece
// cleanly. No step looks across such a place: each of those three characters is left as it
// is, reads as the start of the text to what follows it, and ends any number, sign or time
// before it, as the end of the text does. The text's end when there is no such place.
std::size_t endOfPiece(std::string_view text, std::size_t start) {
    constexpr std::size_t pieceSize = 4096;
    constexpr std::string_view fullStop = "\u3002";
    std::size_t index = start + pieceSize;
    while (index < text.size()) {
        // Back to the start of a scalar.
        while (index > start && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) {
            --index;
        }
        const std::string_view before = text.substr(0, index);
        const bool afterBreak =
            before.ends_with('\n') || before.ends_with(' ') || before.ends_with(fullStop);
        const std::string_view rest = text.substr(index);
        if (afterBreak && startsPieceCleanly(platform::text::firstScalar(rest))) {
            return index;
        }
        index += platform::text::firstScalarLength(rest);
    }
    return text.size();
}

// What `normalize` gives for one piece of well-formed text.
std::string normalizedPiece(std::string_view piece) {
    // Prose holds no number: the steps that read them cost no more than the look for one.
    const std::string composed =
        mayHoldNumberOrSmallKatakana(piece)
            ? platform::text::compatibilityComposition(replacingTildesAndSmallKatakana(piece))
            : platform::text::compatibilityComposition(piece);
    return holdsDecimalDigit(composed) ? spellingOutNumbers(composed) : composed;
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
    std::string result;
    result.reserve(wellFormed.size());
    // Piece by piece, so that the characters of one piece stay in the cache however long the
    // text is; the pieces end where no step looks across.
    std::size_t start = 0;
    while (start < wellFormed.size()) {
        const std::size_t end = endOfPiece(wellFormed, start);
        result += normalizedPiece(wellFormed.substr(start, end - start));
        start = end;
    }
    return result;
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
