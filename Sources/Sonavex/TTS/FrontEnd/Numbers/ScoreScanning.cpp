#include "Sonavex/TTS/FrontEnd/Numbers/ScoreScanning.h"

#include <algorithm>
#include <string>

#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace score_scanning {

constexpr char32_t enDash = 0x2013;
constexpr char32_t fullWidthHyphen = 0xFF0D;

bool isScoreMark(char32_t scalar) {
    return scalar == U'-' || scalar == enDash || scalar == fullWidthHyphen || scalar == U':' ||
           scalar == fullWidthColon;
}

// Two counts and the mark between them, with one blank on both sides of it or none.
struct Pair {
    DigitRun first;
    DigitRun second;
    std::size_t secondStart = 0;
};

bool isZeroLed(const std::string& digits) {
    return digits.size() > 1 && digits.front() == '0';
}

// Whether the byte may start a score's mark ("-", ":", "–", "－", "："), or a blank before one:
// most numbers are passed over at one look at the byte after them.
bool mayStartMark(std::string_view text, std::size_t offset, bool orBlank) {
    if (offset >= text.size()) {
        return false;
    }
    const char byte = text[offset];
    return byte == '-' || byte == ':' || static_cast<unsigned char>(byte) >= 0x80 ||
           (orBlank && byte == ' ' && mayStartMark(text, offset + 1, false));
}

std::optional<Pair> pairAt(const ScannedText& text, std::size_t offset) {
    const DigitSpan first = text.spanAt(offset);
    if (!mayStartMark(text.view(), first.end, true)) {
        return std::nullopt;
    }
    const std::size_t blank = text.blankLengthAt(first.end);
    const Character mark = text.at(first.end + blank);
    if (first.count == 0 || !isScoreMark(mark.scalar)) {
        return std::nullopt;
    }
    const std::size_t afterMark = first.end + blank + mark.length;
    const std::size_t blankAfter = text.blankLengthAt(afterMark);
    if ((blank > 0) != (blankAfter > 0) || !text.hasDigitAt(afterMark + blankAfter)) {
        return std::nullopt;
    }
    Pair pair{text.runAt(offset), text.runAt(afterMark + blankAfter), afterMark + blankAfter};
    if (isZeroLed(pair.first.digits) || isZeroLed(pair.second.digits)) {
        return std::nullopt;
    }
    return pair;
}

// Whether the character joins digits to a number or a code ("1.5", "1,000", "1/2", "1-2-3").
bool joinsDigits(char32_t scalar) {
    return scalar == U'-' || scalar == enDash || scalar == U'/' || scalar == U'.' ||
           scalar == U',' || scalar == U':' || scalar == fullWidthColon;
}

// No letter or digit before the pair, and no digits joined to it on either side ("A1-2", "1-2-3",
// "12:30-45", "1-2.5"); a colon after a word stands before a pair freely ("score:2-4").
bool standsAlone(const ScannedText& text, std::size_t start, std::size_t end) {
    if (const auto before = text.before(start)) {
        if (isAlphabetLetter(*before) || digitValue(*before)) {
            return false;
        }
        if (joinsDigits(*before)) {
            const auto beforeJoint = text.before(previousStart(text.view(), start));
            if (*before != U':' || (beforeJoint && digitValue(*beforeJoint))) {
                return false;
            }
        }
    }
    const Character after = text.at(end);
    return !(joinsDigits(after.scalar) && text.hasDigitAt(end + after.length));
}

// The length of the mark at the offset that ends a clause; 0 for anything else.
std::size_t clauseMarkLengthAt(std::string_view text, std::size_t offset) {
    const Character character = characterAt(text, offset);
    switch (character.scalar) {
        case U'\n':
        case U'\r':
        case 0x2028:  // line separator
        case 0x2029:  // paragraph separator
        case 0x3002:  // 。
        case 0xFF01:  // ！
        case 0xFF1F:  // ？
        case 0xFF0C:  // ，
        case 0x3001:  // 、
        case 0xFF1B:  // ；
            return character.length;
        case U'.':
        case U'!':
        case U'?':
        case U',':
        case U';':
            return offset + 1 == text.size() ||
                           platform::text::isWhiteSpace(characterAt(text, offset + 1).scalar)
                       ? 1
                       : 0;
        default:
            return 0;
    }
}

// The words of the table found in the clause from `clause.start` to `clause.end`: each word of
// letters looked up whole, and at each ideograph or kana the words that start there.
void findWords(std::string_view text, const ScoreWords& words, ScoreClause& clause) {
    for (std::size_t at = clause.start; at < clause.end && !(clause.namingEnd && clause.result);) {
        const Character character = characterAt(text, at);
        if (isAlphabetLetter(character.scalar)) {
            std::size_t end = at + character.length;
            for (Character next = characterAt(text, end);
                 end < clause.end && isAlphabetLetter(next.scalar); next = characterAt(text, end)) {
                end += next.length;
            }
            const std::string_view word = text.substr(at, end - at);
            if (!clause.namingEnd && listsWord(words.naming, word)) {
                clause.namingEnd = end;
            }
            clause.result = clause.result || listsWord(words.results, word);
            at = end;
            continue;
        }
        if (isIdeographOrKana(character.scalar)) {
            if (!clause.namingEnd) {
                if (const auto word = unspacedWordAt(text, at, words.naming, words.holding)) {
                    clause.namingEnd = at + word->size();
                }
            }
            clause.result =
                clause.result || unspacedWordAt(text, at, words.results, words.holding).has_value();
        }
        at += character.length;
    }
}

// The clause around the offset and the words of the table in it.
ScoreClause clauseAround(std::string_view text, std::size_t offset, const ScoreWords& words) {
    ScoreClause clause;
    clause.text = text.data();
    clause.textSize = text.size();
    clause.end = offset;
    for (std::size_t at = offset; at > 0;) {
        const std::size_t previous = previousStart(text, at);
        if (const std::size_t mark = clauseMarkLengthAt(text, previous); mark > 0) {
            clause.start = previous + mark;
            break;
        }
        at = previous;
    }
    while (clause.end < text.size() && clauseMarkLengthAt(text, clause.end) == 0) {
        clause.end += std::max<std::size_t>(characterAt(text, clause.end).length, 1);
    }
    findWords(text, words, clause);
    return clause;
}

// The clause around the offset: the one looked through last when it holds the offset.
const ScoreClause& clauseOf(std::string_view text, std::size_t offset, const ScoreWords& words,
                            std::optional<ScoreClause>& lastClause) {
    if (!lastClause || lastClause->text != text.data() || lastClause->textSize != text.size() ||
        offset < lastClause->start || offset >= lastClause->end) {
        lastClause = clauseAround(text, offset, words);
    }
    return *lastClause;
}

// What stands right after the pair, past the blanks on its line.
enum class After {
    // The end of its words: the text's or the line's end, or punctuation other than a percent
    // sign.
    wordsEnd,
    // A word that may follow a score: a result word or one of the words that follow one.
    mayFollow,
    // A word of a result that says so right after a pair.
    resultRightAfter,
    // Another word of letters: a noun the pair counts, or what a clause goes on with.
    otherWord,
    // Anything else: a counter or measure word, a unit's sign, a digit.
    other,
};

After afterPair(std::string_view text, std::size_t end, const ScoreWords& words) {
    const WordAfterNumber after = wordAfterNumber(text, end);
    switch (after.kind) {
        case WordAfterNumber::Kind::textEnd:
        case WordAfterNumber::Kind::lineBreak:
            return After::wordsEnd;
        case WordAfterNumber::Kind::punctuation:
            return isPercentSign(characterAt(text, after.start).scalar) ? After::other
                                                                        : After::wordsEnd;
        case WordAfterNumber::Kind::word:
            if (listsWord(words.resultsRightAfter, after.word)) {
                return After::resultRightAfter;
            }
            return listsWord(words.results, after.word) || listsWord(words.following, after.word)
                       ? After::mayFollow
                       : After::otherWord;
        case WordAfterNumber::Kind::other:
            break;
    }
    if (unspacedWordAt(text, after.start, words.resultsRightAfter, words.holding)) {
        return After::resultRightAfter;
    }
    return unspacedWordAt(text, after.start, words.results, words.holding) ||
                   unspacedWordAt(text, after.start, words.following, words.holding)
               ? After::mayFollow
               : After::other;
}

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

// Whether a frame's two words stand right around the pair ("以2-1结束").
bool framed(std::string_view text, std::size_t start, std::size_t end, const ScoreWords& words) {
    if (words.frames.empty()) {
        return false;
    }
    const std::string_view before = text.substr(0, pastBlanksBefore(text, start));
    const WordAfterNumber after = wordAfterNumber(text, end);
    const std::string_view rest = text.substr(std::min(after.start, text.size()));
    return std::ranges::any_of(words.frames, [&](const ScoreFrame& frame) {
        return before.ends_with(frame.before) && rest.starts_with(frame.after);
    });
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

bool isListComma(char32_t scalar) {
    return scalar == U',' || scalar == 0xFF0C /* ， */;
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
           standsAlone(text, at, pair->second.end);
}

// Whether the pair is one of two or more sets' scores in a list ("6-4, 3-6, 7-5").
bool inLineOfSets(const ScannedText& text, std::size_t start, const Pair& pair) {
    return isSetScore(pair.first.digits, pair.second.digits) &&
           (setScoreBefore(text, start) || setScoreAfter(text, pair.second.end));
}

NumberForm scoreForm(const ScannedText& text, std::size_t start, Pair&& pair) {
    const std::size_t end = pair.second.end;
    const std::size_t markStart = pair.first.end;
    return formOf(start, end,
                  Score{.first = std::move(pair.first.digits),
                        .second = std::move(pair.second.digits),
                        .mark = text.view().substr(markStart, pair.secondStart - markStart)});
}

}  // namespace score_scanning

std::optional<NumberForm> scoreAt(const ScannedText& text, std::size_t offset,
                                  std::optional<ScoreClause>& lastClause) {
    using namespace score_scanning;
    const PairWords* pairs = text.writing().pairWords;
    const ScoreWords* words = pairs != nullptr ? pairs->scores : nullptr;
    if (words == nullptr) {
        return std::nullopt;
    }
    auto pair = pairAt(text, offset);
    if (!pair || !standsAlone(text, offset, pair->second.end)) {
        return std::nullopt;
    }
    if (inLineOfSets(text, offset, *pair)) {
        return scoreForm(text, offset, std::move(*pair));
    }
    const std::string_view view = text.view();
    const After after = afterPair(view, pair->second.end, *words);
    if (after == After::resultRightAfter || framed(view, offset, pair->second.end, *words)) {
        return scoreForm(text, offset, std::move(*pair));
    }
    // After a word that names a score, only a counter or a sign after the pair says it counts
    // something ("試合は10-20分遅れた"); after a word of a result, any word not listed does.
    const ScoreClause& clause = clauseOf(view, offset, *words, lastClause);
    const bool named = clause.namingEnd && *clause.namingEnd <= offset;
    if ((named && after != After::other) ||
        (clause.result && after != After::other && after != After::otherWord)) {
        return scoreForm(text, offset, std::move(*pair));
    }
    return std::nullopt;
}

}  // namespace sonavex::Numbers
