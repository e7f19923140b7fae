#include "Sonavex/TTS/FrontEnd/Numbers/ScoreEvidence.h"

#include <algorithm>
#include <optional>
#include <span>

#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace score_evidence {
namespace {

using WordList = std::span<const std::string_view>;

bool isCapital(char32_t scalar) {
    return scalar < 0x80 ? scalar >= U'A' && scalar <= U'Z'
                         : platform::text::hasUppercaseProperty(scalar);
}

enum class LetterCase { lower, capitalised, capitals, mixed };

LetterCase letterCaseOf(std::string_view word) {
    std::size_t letters = 0;
    std::size_t capitals = 0;
    bool firstCapital = false;
    for (std::size_t at = 0; at < word.size();) {
        const Character letter = characterAt(word, at);
        if (isCapital(letter.scalar)) {
            firstCapital = firstCapital || letters == 0;
            ++capitals;
        }
        ++letters;
        at += std::max<std::size_t>(letter.length, 1);
    }
    if (capitals == 0) {
        return LetterCase::lower;
    }
    if (capitals == 1 && firstCapital) {
        return LetterCase::capitalised;
    }
    return capitals == letters ? LetterCase::capitals : LetterCase::mixed;
}

bool inCapitals(std::string_view word) {
    return word.size() > 1 && letterCaseOf(word) == LetterCase::capitals;
}

// Whether the letters from the start to the end are written as a word is: in lower case, with a
// capital first, or in capitals beside a word in capitals ("SPAIN WON 2-1"); alone in capitals
// they are an acronym ("the LED 2-4"), and capitals inside a word make a name ("McLaren").
bool writtenAsWord(std::string_view text, std::size_t start, std::size_t end) {
    switch (letterCaseOf(text.substr(start, end - start))) {
        case LetterCase::lower:
        case LetterCase::capitalised:
            return true;
        case LetterCase::mixed:
            return false;
        case LetterCase::capitals:
            break;
    }
    const WordAfterNumber after = wordAfterNumber(text, end);
    return inCapitals(letterWordBefore(text, start).word) ||
           (after.kind == WordAfterNumber::Kind::word && inCapitals(after.word));
}

bool isBlankOnLine(char32_t scalar) {
    return platform::text::isWhiteSpace(scalar) && !isLineBreak(scalar);
}

// Where the blanks on the line before the offset start.
std::size_t pastBlanksBefore(std::string_view text, std::size_t offset) {
    while (offset > 0 && isBlankOnLine(characterBefore(text, offset).value_or(0))) {
        offset = previousStart(text, offset);
    }
    return offset;
}

// Where the blanks on the line after the offset end.
std::size_t pastBlanksAfter(std::string_view text, std::size_t offset) {
    for (Character next = characterAt(text, offset); next.length > 0 && isBlankOnLine(next.scalar);
         next = characterAt(text, offset)) {
        offset += next.length;
    }
    return offset;
}

// The length of the mark at the offset that ends a clause; 0 for anything else: a line break,
// "。", "！", "？", "，", "、" and "；", and ".", "!", "?", "," and ";" before white space. A
// colon ends none, as what follows it is what the words before it name ("final score: 2-4").
std::size_t clauseMarkLengthAt(std::string_view text, std::size_t offset) {
    const Character character = characterAt(text, offset);
    if (isLineBreak(character.scalar)) {
        return character.length;
    }
    switch (character.scalar) {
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

// Where the word of the list that ends at the offset starts: a word of letters whole, ending
// there, and written as a word is; a word written without blanks wherever it ends, save inside
// a longer word of `holding`. None when no word of the list ends there.
std::optional<std::size_t> listedWordEndingAt(std::string_view text, std::size_t end, WordList list,
                                              WordList holding) {
    const auto before = characterBefore(text, end);
    if (!before) {
        return std::nullopt;
    }
    if (isAlphabetLetter(*before)) {
        if (isAlphabetLetter(characterAt(text, end).scalar)) {
            return std::nullopt;
        }
        const std::size_t start = letterWordBefore(text, end).start;
        if (listsWord(list, text.substr(start, end - start)) && writtenAsWord(text, start, end)) {
            return start;
        }
        return std::nullopt;
    }
    for (const std::string_view& word : list) {
        if (!isAlphabetWord(word) && end >= word.size() &&
            text.substr(end - word.size(), word.size()) == word &&
            unspacedWordAt(text, end - word.size(), WordList(&word, 1), holding)) {
            return end - word.size();
        }
    }
    return std::nullopt;
}

// Where the word of the list that starts at the offset ends, as listedWordEndingAt finds one
// that ends there.
std::optional<std::size_t> listedWordStartingAt(std::string_view text, std::size_t start,
                                                WordList list, WordList holding) {
    const Character first = characterAt(text, start);
    if (first.length == 0) {
        return std::nullopt;
    }
    if (isAlphabetLetter(first.scalar)) {
        if (isAlphabetLetter(characterBefore(text, start).value_or(0))) {
            return std::nullopt;
        }
        std::size_t end = start;
        for (Character next = first; next.length > 0 && isAlphabetLetter(next.scalar);
             next = characterAt(text, end)) {
            end += next.length;
        }
        if (listsWord(list, text.substr(start, end - start)) && writtenAsWord(text, start, end)) {
            return end;
        }
        return std::nullopt;
    }
    if (const auto word = unspacedWordAt(text, start, list, holding)) {
        return start + word->size();
    }
    return std::nullopt;
}

// A word that opens a name: a capital first, and no word of the table's that a name stands
// beside (a result word, a preposition or an article written with a capital: "Beat", "In",
// "The").
bool opensName(std::string_view text, std::size_t start, std::size_t end, const ScoreWords& words) {
    if (!isCapital(characterAt(text, start).scalar)) {
        return false;
    }
    const std::string_view word = text.substr(start, end - start);
    return !listsWord(words.resultsBefore, word) && !listsWord(words.draws, word) &&
           !listsWord(words.prepositions, word) && !listsWord(words.articles, word);
}

// Where the word of a name that ends at the offset starts, its parts joined by hyphens
// ("Saint-Germain"); none where none ends there.
std::optional<std::size_t> nameWordEndingAt(std::string_view text, std::size_t end,
                                            const ScoreWords& words) {
    if (!isAlphabetLetter(characterBefore(text, end).value_or(0)) ||
        isAlphabetLetter(characterAt(text, end).scalar)) {
        return std::nullopt;
    }
    std::size_t start = letterWordBefore(text, end).start;
    while (start > 1 && characterBefore(text, start) == U'-' &&
           isAlphabetLetter(characterBefore(text, start - 1).value_or(0))) {
        start = letterWordBefore(text, start - 1).start;
    }
    return opensName(text, start, end, words) ? std::optional(start) : std::nullopt;
}

// Where a name that ends at the offset starts: one to three words a capital opens ("Lens",
// "Real Madrid", "Paris Saint-Germain") and the article before them if one stands there ("the
// Lakers", «al Barcelona», «l'Espagne»); none where no such word ends there.
std::optional<std::size_t> nameEndingAt(std::string_view text, std::size_t end,
                                        const ScoreWords& words) {
    constexpr int longestName = 3;
    std::optional<std::size_t> start;
    std::size_t at = end;
    for (int count = 0; count < longestName; ++count) {
        const auto word = nameWordEndingAt(text, at, words);
        if (!word) {
            break;
        }
        start = word;
        at = pastBlanksBefore(text, *word);
    }
    if (!start) {
        return std::nullopt;
    }
    for (const std::string_view article : words.articles) {
        // An elided article stands right before the name ("l'Espagne").
        if (!isAlphabetLetter(characterBefore(article, article.size()).value_or(0)) &&
            text.substr(0, *start).ends_with(article)) {
            const std::size_t articleStart = *start - article.size();
            return isAlphabetLetter(characterBefore(text, articleStart).value_or(0))
                       ? start
                       : std::optional(articleStart);
        }
    }
    if (at == *start) {
        return start;
    }
    return listedWordEndingAt(text, at, words.articles, {}).value_or(*start);
}

// Where a phrase of a preposition and a name that ends at the offset starts ("at Wembley",
// «face au Maroc»); none where none ends there.
std::optional<std::size_t> prepositionPhraseEndingAt(std::string_view text, std::size_t end,
                                                     const ScoreWords& words) {
    const auto name = nameEndingAt(text, end, words);
    if (!name) {
        return std::nullopt;
    }
    return listedWordEndingAt(text, pastBlanksBefore(text, *name), words.prepositions, {});
}

bool resultWordEndingAt(std::string_view text, std::size_t end, const PairPlace& pair,
                        const ScoreWords& words) {
    return listedWordEndingAt(text, end, words.resultsBefore, words.holding) ||
           (pair.equalCounts && listedWordEndingAt(text, end, words.draws, words.holding));
}

// Whether a word of a result after a pair starts at the offset, or one of a draw after equal
// counts.
bool scoreWordStartingAt(std::string_view text, std::size_t start, const PairPlace& pair,
                         const ScoreWords& words) {
    return listedWordStartingAt(text, start, words.resultsAfter, words.holding) ||
           (pair.equalCounts && listedWordStartingAt(text, start, words.draws, words.holding));
}

// A character of a name in a script written without blanks: an ideograph, a katakana or a
// letter of an alphabet, where hiragana carry the particles around it.
bool isNameCharacter(char32_t scalar) {
    const bool hiragana = scalar >= 0x3040 && scalar <= 0x309F;
    return (isIdeographOrKana(scalar) && !hiragana) || isAlphabetLetter(scalar);
}

// Whether a name, one of its particles and a result word start at the offset ("スペインに敗れ").
bool resultAfterNameAt(std::string_view text, std::size_t start, const PairPlace& pair,
                       const ScoreWords& words) {
    std::size_t at = start;
    for (Character next = characterAt(text, at); next.length > 0 && isNameCharacter(next.scalar);
         next = characterAt(text, at)) {
        at += next.length;
    }
    const auto particle =
        at > start ? listedWordStartingAt(text, at, words.nameParticles, {}) : std::nullopt;
    return particle && scoreWordStartingAt(text, *particle, pair, words);
}

bool isHiragana(char32_t scalar) {
    return scalar >= 0x3041 && scalar <= 0x309F;
}

// Where a word that says how the game was won or lost ends, when one starts at the offset:
// ideographs or katakana, then a run of at most four hiragana that ends with one of the table's
// endings ("劇的な", "惜しくも", "見事に"), or such a run alone of two or more ("ついに"); none
// where none does.
std::optional<std::size_t> mannerWordEndingAt(std::string_view text, std::size_t start,
                                              const ScoreWords& words) {
    constexpr std::size_t mostKana = 4;
    std::size_t at = start;
    for (Character next = characterAt(text, at);
         next.length > 0 && isIdeographOrKana(next.scalar) && !isHiragana(next.scalar);
         next = characterAt(text, at)) {
        at += next.length;
    }
    const std::size_t kanaStart = at;
    std::size_t kana = 0;
    for (Character next = characterAt(text, at); next.length > 0 && isHiragana(next.scalar);
         next = characterAt(text, at)) {
        at += next.length;
        ++kana;
    }
    if (kana == 0 || kana > mostKana || (kanaStart == start && kana < 2)) {
        return std::nullopt;
    }
    const std::string_view run = text.substr(kanaStart, at - kanaStart);
    return std::ranges::any_of(words.mannerEndings,
                               [run](std::string_view ending) { return run.ends_with(ending); })
               ? std::optional(at)
               : std::nullopt;
}

// Whether a result word starts at the offset, or inside the word of ideographs or katakana that
// starts there and names the kind of win ("サヨナラ勝ち", "コールド負け").
bool resultInWordAt(std::string_view text, std::size_t start, const PairPlace& pair,
                    const ScoreWords& words) {
    constexpr std::size_t longestKind = 8;
    std::size_t at = start;
    for (std::size_t count = 0; count <= longestKind; ++count) {
        if (scoreWordStartingAt(text, at, pair, words)) {
            return true;
        }
        const Character next = characterAt(text, at);
        if (next.length == 0 || !isIdeographOrKana(next.scalar) || isHiragana(next.scalar)) {
            return false;
        }
        at += next.length;
    }
    return false;
}

// Whether, past at most two words that say how the game was won or lost, a result word starts at
// the offset, alone or at the end of the kind of win ("劇的な逆転勝ち", "惜しくも敗れた",
// "サヨナラ勝ち").
bool resultAfterMannerAt(std::string_view text, std::size_t start, const PairPlace& pair,
                         const ScoreWords& words) {
    constexpr int mostMannerWords = 2;
    std::size_t at = start;
    for (int count = 0;; ++count) {
        if (resultInWordAt(text, at, pair, words)) {
            return true;
        }
        const auto manner =
            count < mostMannerWords ? mannerWordEndingAt(text, at, words) : std::nullopt;
        if (!manner) {
            return false;
        }
        at = *manner;
    }
}

// What a naming word that ends at the offset names.
enum class Naming {
    // No naming word ends there.
    none,
    // A game's score.
    score,
    // A measure of one thing or a scale ("average score", "score range").
    measure,
};

Naming namingEndingAt(std::string_view text, std::size_t end, const ScoreWords& words) {
    const auto start = listedWordEndingAt(text, end, words.naming, words.holding);
    if (!start) {
        return Naming::none;
    }
    const bool measured =
        listedWordEndingAt(text, pastBlanksBefore(text, *start), words.measuring, {}) ||
        listedWordStartingAt(text, pastBlanksAfter(text, end), words.scales, {});
    return measured ? Naming::measure : Naming::score;
}

// Whether a naming word of a game's score ends at the offset or before it in its clause, with no
// number and no boundary between ("The score after extra time|", "比分最终定格|").
bool namingInClauseBefore(std::string_view text, std::size_t end, const ScoreWords& words) {
    while (end > 0) {
        switch (namingEndingAt(text, end, words)) {
            case Naming::score:
                return true;
            case Naming::measure:
                return false;
            case Naming::none:
                break;
        }
        if (listedWordEndingAt(text, end, words.boundaries, {})) {
            return false;
        }
        const std::size_t start = previousStart(text, end);
        if (digitValue(characterAt(text, start).scalar) || clauseMarkLengthAt(text, start) > 0) {
            return false;
        }
        end = start;
    }
    return false;
}

}  // namespace
}  // namespace score_evidence

bool resultBefore(std::string_view text, const PairPlace& pair, const ScoreWords& words) {
    using namespace score_evidence;
    std::size_t at = pastBlanksBefore(text, pair.start);
    const auto comma = characterBefore(text, at);
    if (comma == U',' || comma == 0xFF0C /* ， */) {
        at = pastBlanksBefore(text, previousStart(text, at));
    }
    if (resultWordEndingAt(text, at, pair, words)) {
        return true;
    }
    if (const auto phrase = prepositionPhraseEndingAt(text, at, words)) {
        at = pastBlanksBefore(text, *phrase);
        if (resultWordEndingAt(text, at, pair, words)) {
            return true;
        }
    }
    const auto name = nameEndingAt(text, at, words);
    return name && resultWordEndingAt(text, pastBlanksBefore(text, *name), pair, words);
}

bool scoreWordAfter(std::string_view text, const PairPlace& pair, const ScoreWords& words) {
    using namespace score_evidence;
    const std::size_t at = pastBlanksAfter(text, pair.end);
    if (scoreWordStartingAt(text, at, pair, words)) {
        return true;
    }
    const auto linking = listedWordStartingAt(text, at, words.linking, words.holding);
    if (!linking) {
        return false;
    }
    const std::size_t linked = pastBlanksAfter(text, *linking);
    return scoreWordStartingAt(text, linked, pair, words) ||
           listedWordStartingAt(text, linked, words.naming, words.holding) ||
           (!words.nameParticles.empty() && resultAfterNameAt(text, linked, pair, words)) ||
           (!words.mannerEndings.empty() && resultAfterMannerAt(text, linked, pair, words));
}

bool namedBefore(std::string_view text, const PairPlace& pair, const ScoreWords& words) {
    using namespace score_evidence;
    std::size_t at = pastBlanksBefore(text, pair.start);
    if (namingEndingAt(text, at, words) == Naming::score) {
        return true;
    }
    // The name of a side may stand between the colon and the pair ("Final score: Packers 40-3").
    if (const auto name = nameEndingAt(text, at, words)) {
        const std::size_t beforeName = pastBlanksBefore(text, *name);
        const auto colon = characterBefore(text, beforeName);
        if (colon == U':' || colon == fullWidthColon) {
            at = beforeName;
        }
    }
    const auto colon = characterBefore(text, at);
    bool linked = colon == U':' || colon == fullWidthColon;
    if (linked) {
        at = pastBlanksBefore(text, previousStart(text, at));
    }
    while (const auto being = listedWordEndingAt(text, at, words.being, {})) {
        at = pastBlanksBefore(text, *being);
        linked = true;
    }
    return linked && namingInClauseBefore(text, at, words);
}

bool namedRatio(std::string_view text, std::size_t start, std::size_t end,
                const ScoreWords& words) {
    using namespace score_evidence;
    std::size_t at = pastBlanksBefore(text, start);
    const auto colon = characterBefore(text, at);
    if (colon == U':' || colon == fullWidthColon) {
        at = pastBlanksBefore(text, previousStart(text, at));
    }
    while (const auto link = listedWordEndingAt(text, at, words.ratioLinks, {})) {
        at = pastBlanksBefore(text, *link);
    }
    if (listedWordEndingAt(text, at, words.ratios, words.holding) ||
        listedWordEndingAt(text, at, words.ratiosBefore, words.holding)) {
        return true;
    }
    const std::size_t after = pastBlanksAfter(text, end);
    if (listedWordStartingAt(text, after, words.ratios, words.holding) ||
        listedWordStartingAt(text, after, words.ratioVerbs, {})) {
        return true;
    }
    const auto linking = listedWordStartingAt(text, after, words.linking, words.holding);
    return linking &&
           listedWordStartingAt(text, pastBlanksAfter(text, *linking), words.ratios, words.holding);
}

bool particleAfter(std::string_view text, const PairPlace& pair, const ScoreWords& words) {
    using namespace score_evidence;
    if (words.keepingAfter.empty() && words.colonParticles.empty()) {
        return false;
    }
    const std::size_t after = pastBlanksAfter(text, pair.end);
    const bool particle =
        listedWordStartingAt(text, after, words.keepingAfter, {}) ||
        (pair.colon && listedWordStartingAt(text, after, words.colonParticles, words.colonCopulas));
    return particle &&
           !listedWordEndingAt(text, pastBlanksBefore(text, pair.start), words.addressesBefore, {});
}

bool framed(std::string_view text, const PairPlace& pair, const ScoreWords& words) {
    using namespace score_evidence;
    if (words.frames.empty()) {
        return false;
    }
    const std::string_view before = text.substr(0, pastBlanksBefore(text, pair.start));
    const std::string_view after = text.substr(pastBlanksAfter(text, pair.end));
    return std::ranges::any_of(words.frames, [&](const ScoreFrame& frame) {
        return before.ends_with(frame.before) && after.starts_with(frame.after);
    });
}

bool mayFollowScore(std::string_view text, std::size_t end, const ScoreWords& words) {
    using score_evidence::WordList;
    const WordAfterNumber after = wordAfterNumber(text, end);
    const auto listed = [&](WordList list) {
        return after.kind == WordAfterNumber::Kind::word
                   ? listsWord(list, after.word)
                   : unspacedWordAt(text, after.start, list, words.holding).has_value();
    };
    switch (after.kind) {
        case WordAfterNumber::Kind::textEnd:
        case WordAfterNumber::Kind::lineBreak:
            return true;
        case WordAfterNumber::Kind::punctuation:
            return !isPercentSign(characterAt(text, after.start).scalar);
        case WordAfterNumber::Kind::word:
        case WordAfterNumber::Kind::other:
            break;
    }
    return listed(words.following) || listed(words.resultsAfter) || listed(words.resultsBefore) ||
           listed(words.draws);
}

}  // namespace sonavex::Numbers
