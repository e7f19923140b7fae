#include "Sonavex/TTS/FrontEnd/Numbers/ScoreScanning.h"

#include <string>

#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScoreEvidence.h"

namespace sonavex::Numbers {

namespace score_scanning {
namespace {

constexpr char32_t enDash = 0x2013;
constexpr char32_t fullWidthHyphen = 0xFF0D;
// The ratio sign, "∶", which Chinese type sets between the terms of a ratio and a score's counts.
constexpr char32_t ratioSign = 0x2236;

bool isColon(char32_t scalar) {
    return scalar == U':' || scalar == fullWidthColon || scalar == ratioSign;
}

bool isScoreMark(char32_t scalar) {
    return scalar == U'-' || scalar == enDash || scalar == fullWidthHyphen || isColon(scalar);
}

// Two counts and the mark between them, with one blank on both sides of it or none.
struct Pair {
    DigitRun first;
    DigitRun second;
    std::size_t secondStart = 0;
};

// Whether the byte may start a score's mark ("-", ":", "–", "－", "：", "∶"), or a blank before
// one: most numbers are passed over at one look at the byte after them.
bool mayStartMark(std::string_view text, std::size_t offset, bool orBlank) {
    if (offset >= text.size()) {
        return false;
    }
    const char byte = text[offset];
    return byte == '-' || byte == ':' || static_cast<unsigned char>(byte) >= 0x80 ||
           (orBlank && byte == ' ' && mayStartMark(text, offset + 1, false));
}

// Where the second count of a pair stands, told before the digits of either are copied.
struct PairSpans {
    std::size_t secondStart = 0;
    DigitSpan second;
};

// The spans of the pair at the offset whose mark is one `isMark` takes.
std::optional<PairSpans> pairSpansAt(const ScannedText& text, std::size_t offset,
                                     bool (*isMark)(char32_t)) {
    const DigitSpan first = text.spanAt(offset);
    if (!mayStartMark(text.view(), first.end, true)) {
        return std::nullopt;
    }
    const std::size_t blank = text.blankLengthAt(first.end);
    const Character mark = text.at(first.end + blank);
    if (first.count == 0 || !isMark(mark.scalar)) {
        return std::nullopt;
    }
    const std::size_t afterMark = first.end + blank + mark.length;
    const std::size_t blankAfter = text.blankLengthAt(afterMark);
    const std::size_t secondStart = afterMark + blankAfter;
    if ((blank > 0) != (blankAfter > 0) || !text.hasDigitAt(secondStart)) {
        return std::nullopt;
    }
    // A number led by a zero ("9:05") is none.
    const DigitSpan second = text.spanAt(secondStart);
    const auto zeroLed = [&text](std::size_t start, std::size_t count) {
        return count > 1 && digitValue(text.scalarAt(start)) == 0;
    };
    if (zeroLed(offset, first.count) || zeroLed(secondStart, second.count)) {
        return std::nullopt;
    }
    return PairSpans{secondStart, second};
}

Pair pairOf(const ScannedText& text, std::size_t offset, const PairSpans& spans) {
    return Pair{text.runAt(offset), text.runAt(spans.secondStart), spans.secondStart};
}

// The pair at the offset whose mark is one `isMark` takes.
std::optional<Pair> pairAt(const ScannedText& text, std::size_t offset,
                           bool (*isMark)(char32_t) = isScoreMark) {
    const auto spans = pairSpansAt(text, offset, isMark);
    return spans ? std::optional(pairOf(text, offset, *spans)) : std::nullopt;
}

// Whether the character joins digits to a number or a code ("1.5", "1,000", "1/2", "1-2-3").
bool joinsDigits(char32_t scalar) {
    return scalar == U'-' || scalar == enDash || scalar == U'/' || scalar == U'.' ||
           scalar == U',' || isColon(scalar);
}

// No letter or digit before the pair, and no digits joined to it on either side ("A1-2", "1-2-3",
// "12:30-45", "1-2.5"); a colon after a word stands before a pair freely ("score:2-4",
// "比分：2-3").
constexpr Joining joinedBefore{
    .beside =
        [](char32_t scalar) {
            return isLetterOrAnyDigit(scalar) || (joinsDigits(scalar) && !isColon(scalar));
        },
    .mark = isColon,
    .beyond = isAnyDigit,
};
constexpr Joining joinedAfter{.mark = joinsDigits, .beyond = isAnyDigit};

// Where the text before the offset ends once the blanks before it are passed over.
std::size_t pastBlanksBefore(std::string_view text, std::size_t offset) {
    while (offset > 0) {
        const auto before = characterBefore(text, offset);
        if (!before || !platform::text::isWhiteSpace(*before)) {
            break;
        }
        offset = previousStart(text, offset);
    }
    return offset;
}

// A set of tennis as its score is written: six games to four or fewer, or seven to five or six,
// either side first.
bool isSetScore(std::string_view first, std::string_view second) {
    const auto wins = [](std::string_view winner, std::string_view loser) {
        return (winner == "6" && loser.size() == 1 && loser <= "4") ||
               (winner == "7" && (loser == "5" || loser == "6"));
    };
    return wins(first, second) || wins(second, first);
}

// A comma, or the enumeration comma Chinese and Japanese list things with ("7-5、6-2").
bool isListComma(char32_t scalar) {
    return scalar == U',' || scalar == 0xFF0C /* ， */ || scalar == 0x3001 /* 、 */;
}

// Whether a set's score stands right before the offset in a list: a comma and blanks before
// the offset, and a digit, a hyphen and a digit before the comma, with no digit before them.
bool setScoreBefore(const ScannedText& text, std::size_t offset) {
    const std::string_view view = text.view();
    std::size_t at = pastBlanksBefore(view, offset);
    if (!isListComma(characterBefore(view, at).value_or(0))) {
        return false;
    }
    at = previousStart(view, at);
    std::string digits[2];
    for (int side = 1; side >= 0; --side) {
        const auto digit = characterBefore(view, at);
        if (!digit || !digitValue(*digit)) {
            return false;
        }
        digits[side] = std::to_string(*digitValue(*digit));
        at = previousStart(view, at);
        if (side == 1) {
            if (characterBefore(view, at) != U'-') {
                return false;
            }
            at = previousStart(view, at);
        }
    }
    const auto before = characterBefore(view, at);
    return !(before && digitValue(*before)) && isSetScore(digits[0], digits[1]);
}

// Whether a set's score stands right after the offset in a list: a comma, blanks and a pair.
bool setScoreAfter(const ScannedText& text, std::size_t offset) {
    const Character comma = text.at(offset);
    if (!isListComma(comma.scalar)) {
        return false;
    }
    std::size_t at = offset + comma.length;
    while (text.blankLengthAt(at) > 0) {
        at += text.blankLengthAt(at);
    }
    const auto pair = text.hasDigitAt(at) ? pairAt(text, at) : std::nullopt;
    return pair && isSetScore(pair->first.digits, pair->second.digits) &&
           standsAlone(text, at, pair->second.end, joinedBefore, joinedAfter);
}

// Whether the pair is one of two or more sets' scores in a list ("6-4, 3-6, 7-5").
bool inLineOfSets(const ScannedText& text, std::size_t start, const Pair& pair) {
    return isSetScore(pair.first.digits, pair.second.digits) &&
           (setScoreBefore(text, start) || setScoreAfter(text, pair.second.end));
}

NumberForm scoreForm(const ScannedText& text, std::size_t start, Pair&& pair, bool ratio) {
    const std::size_t end = pair.second.end;
    const std::size_t markStart = pair.first.end;
    return formOf(start, end,
                  Score{.first = std::move(pair.first.digits),
                        .second = std::move(pair.second.digits),
                        .mark = text.view().substr(markStart, pair.secondStart - markStart),
                        .ratio = ratio});
}

const ScoreWords* scoreWordsOf(const ScannedText& text) {
    const PairWords* pairs = text.writing().pairWords;
    return pairs != nullptr ? pairs->scores : nullptr;
}

}  // namespace
}  // namespace score_scanning

std::optional<NumberForm> ratioAt(const ScannedText& text, std::size_t offset) {
    using namespace score_scanning;
    const ScoreWords* words = scoreWordsOf(text);
    // Most pairs with a colon are clock times, which no word names a ratio: their digits are
    // copied only once the words around them make them one.
    const auto spans = words != nullptr ? pairSpansAt(text, offset, isColon) : std::nullopt;
    if (!spans || !standsAlone(text, offset, spans->second.end, joinedBefore, joinedAfter) ||
        !namedRatio(text.view(), offset, spans->second.end, *words)) {
        return std::nullopt;
    }
    return scoreForm(text, offset, pairOf(text, offset, *spans), true);
}

std::optional<NumberForm> scoreAt(const ScannedText& text, std::size_t offset) {
    using namespace score_scanning;
    const ScoreWords* words = scoreWordsOf(text);
    auto pair = words != nullptr ? pairAt(text, offset) : std::nullopt;
    if (!pair || !standsAlone(text, offset, pair->second.end, joinedBefore, joinedAfter)) {
        return std::nullopt;
    }
    const std::string_view view = text.view();
    const PairPlace place{
        .start = offset,
        .end = pair->second.end,
        .equalCounts = pair->first.digits == pair->second.digits,
        .colon = isColon(text.at(pair->first.end + text.blankLengthAt(pair->first.end)).scalar)};
    // Words before the pair make a score only where what follows it may follow one: a noun or a
    // unit it counts there makes it a count ("lost 20-30 pounds").
    if (inLineOfSets(text, offset, *pair) || framed(view, place, *words) ||
        particleAfter(view, place, *words) || scoreWordAfter(view, place, *words) ||
        (mayFollowScore(view, place.end, *words) &&
         (resultBefore(view, place, *words) || namedBefore(view, place, *words)))) {
        return scoreForm(text, offset, std::move(*pair), false);
    }
    return std::nullopt;
}

}  // namespace sonavex::Numbers
