#include "Sonavex/TTS/FrontEnd/Numbers/OutOfScanning.h"

#include <algorithm>
#include <string>

#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace out_of_scanning {
namespace {

bool isASCIILetter(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// The rate unit the letters write, in any ASCII letter case; none for other letters.
const RateUnit* rateUnitOf(const OutOfWords& words, std::string_view letters) {
    const auto unit = std::ranges::find_if(words.rateUnits, [letters](const RateUnit& candidate) {
        return listsWord(std::span(&candidate.letters, 1), letters);
    });
    return unit == words.rateUnits.end() ? nullptr : &*unit;
}

// Whether a whole number, no zero leading it, counts no more than another.
bool countsNoMore(const std::string& part, const std::string& whole) {
    return part.size() != whole.size() ? part.size() < whole.size() : part <= whole;
}

bool isZeroLed(const std::string& digits) {
    return digits.size() > 1 && digits.front() == '0';
}

bool joinsDigits(char32_t scalar) {
    return scalar == U'-' || scalar == U'/' || scalar == U'.' || scalar == U',' || scalar == U':';
}

// No letter before the numbers and no digits joined to them on either side ("1/2/3",
// "A10/20", "10/20.5").
constexpr Joining joinedBefore{
    .beside = [](char32_t scalar) { return isAlphabetLetter(scalar) || joinsDigits(scalar); },
};
constexpr Joining joinedAfter{.mark = joinsDigits, .beyond = isAnyDigit};

// Whether the whole is one marks are given out of.
bool isMarkWhole(const std::string& whole, const OutOfWords& words) {
    return whole.size() <= 3 &&
           std::ranges::find(words.markWholes, std::stoi(whole)) != words.markWholes.end();
}

// The word of letters before the offset, past the blanks on its line and an apostrophe that
// elides it into the word after it («l'hôtel», «d'un»).
LetterWord wordBeforeElision(std::string_view text, std::size_t offset) {
    constexpr std::string_view rightSingleQuote = "\u2019";
    const std::string_view before = text.substr(0, offset);
    if (before.ends_with('\'')) {
        return letterWordBefore(text, offset - 1);
    }
    if (before.ends_with(rightSingleQuote)) {
        return letterWordBefore(text, offset - rightSingleQuote.size());
    }
    return letterWordBefore(text, offset);
}

// Whether a word of marking stands before a colon right before the offset, past the blanks on
// its line, or with one word between them that describes the mark («Mi puntuación final: 9/10»,
// «Note globale : 9/10», "Rating: 8/10").
bool markingBeforeColon(std::string_view text, std::size_t offset, const OutOfWords& words) {
    const std::size_t colon = endPastBlanks(text, offset);
    if (colon == 0 || text[colon - 1] != ':') {
        return false;
    }
    const LetterWord named = letterWordBefore(text, colon - 1);
    return !named.word.empty() &&
           (listsWord(words.marking, named.word) ||
            listsWord(words.marking, letterWordBefore(text, named.start).word));
}

// Whether a word of marking stands right before the offset, or before the linking words there,
// each parted from the next by blanks on the line ("a rating of 8/10"), or before a colon
// (markingBeforeColon); or a verb of giving with a linking word after it or right before it, its
// object, where the whole is one marks are given out of ("gave it a 9/10", «je lui donne 8/10»);
// or any verb, told by the pronoun right before it, with a linking word after it («Le pusieron un
// 8/10»); or a verb of giving or marking, or a verb of getting a mark, with the words of its
// object between it and the pair on the line, where the whole is one marks are given out of
// ("Rated the hotel 8/10", "gave the film an 8/10", «calificó el hotel con un 8/10», "got 9/10").
bool followsMarking(std::string_view text, std::size_t offset, const std::string& whole,
                    const OutOfWords& words) {
    // The words a verb's object takes at most: an article, a word or two that describe the
    // thing, and the thing ("the new Paris hotel").
    constexpr int longestObject = 4;
    if (markingBeforeColon(text, offset, words)) {
        return true;
    }
    LetterWord before = letterWordBefore(text, offset);
    bool linked = false;
    while (listsWord(words.linking, before.word)) {
        before = letterWordBefore(text, before.start);
        linked = true;
    }
    if (before.word.empty()) {
        return false;
    }
    if (listsWord(words.marking, before.word)) {
        return true;
    }
    const bool markWhole = isMarkWhole(whole, words);
    if (markWhole && listsWord(words.getting, before.word)) {
        return true;
    }
    if (listsWord(words.giving, before.word)) {
        return markWhole &&
               (linked || listsWord(words.linking, letterWordBefore(text, before.start).word));
    }
    if (markWhole && linked &&
        listsWord(words.pronounsBeforeAVerb, wordBeforeElision(text, before.start).word)) {
        return true;
    }
    for (int objectWords = 1; markWhole && objectWords <= longestObject; ++objectWords) {
        before = wordBeforeElision(text, before.start);
        if (before.word.empty()) {
            return false;
        }
        if (listsWord(words.marking, before.word) || listsWord(words.giving, before.word) ||
            listsWord(words.getting, before.word)) {
            return true;
        }
    }
    return false;
}

// Whether the pair counts the people a dish serves: a word of serving right before it, and after
// it a word of servings, right after it or after one word that describes the noun, or, after
// a word that serves whatever follows, no word at all ("Serves 4/6 people", "feeds 4/6", «Pour
// 4/6 personnes»; not "feed 1/4 pound").
bool countsServings(std::string_view text, std::size_t offset, const WordAfterNumber& after,
                    const OutOfWords& words) {
    const std::string_view before = letterWordBefore(text, offset).word;
    const bool serving = listsWord(words.serving, before);
    if (!serving && !listsWord(words.servingFor, before)) {
        return false;
    }
    if (after.kind != WordAfterNumber::Kind::word) {
        return serving;
    }
    if (listsWord(words.servings, after.word)) {
        return true;
    }
    const WordAfterNumber next = wordAfterNumber(text, after.wordEnd());
    return next.kind == WordAfterNumber::Kind::word && listsWord(words.servings, next.word);
}

// Whether the word is written with its capital and the rest in lower case, with no plural's "s"
// at its end ("Question", «Pregunta»; not "Windows", "PlayStation", "NASA").
bool isSingularName(std::string_view word) {
    if (word.size() < 2 || word.back() == 's') {
        return false;
    }
    bool first = true;
    for (std::size_t at = 0; at < word.size();) {
        const Character letter = characterAt(word, at);
        if (platform::text::hasUppercaseProperty(letter.scalar) != first) {
            return false;
        }
        first = false;
        at += letter.length;
    }
    return true;
}

// Whether the pair numbers a place in a series, as a heading does: a noun that opens its line or
// sentence right before it, after the blanks on its line, written with its capital and the rest
// in lower case, in the singular (no plural's "s" at its end) and none of the words before a
// noun; a whole of at most three digits, which no year is; and after the pair a colon or the end
// of its line ("Question 7/20: name the capital", «Pregunta 4/20», «Question 4/20»; not «Tomó
// 2/25.», «Ley 15/2022», "Windows 10/11", "CCI Power 6/40:").
bool numbersPlace(std::string_view text, std::size_t offset, std::size_t end,
                  const std::string& whole, const OutOfWords& words) {
    constexpr std::size_t longestWhole = 3;
    if (whole.size() > longestWhole) {
        return false;
    }
    const WordAfterNumber after = wordAfterNumber(text, end);
    const bool endsHeading =
        after.kind == WordAfterNumber::Kind::lineBreak ||
        after.kind == WordAfterNumber::Kind::textEnd ||
        (after.kind == WordAfterNumber::Kind::punctuation && text[after.start] == ':');
    if (!endsHeading) {
        return false;
    }
    const LetterWord before = letterWordBefore(text, offset);
    return isSingularName(before.word) && !listsWord(words.beforeANoun, before.word) &&
           opensSentence(text, before.start);
}

// The two numbers of a range of servings: the part and the whole, said from one to the other.
NumberForm servingsForm(std::size_t start, std::size_t end, std::string part, std::string whole) {
    Range range;
    range.from.quantity.whole = std::move(part);
    range.to.quantity.whole = std::move(whole);
    return formOf(start, end, std::move(range));
}

}  // namespace
}  // namespace out_of_scanning

std::optional<NumberForm> outOfAt(const ScannedText& text, std::size_t offset) {
    using namespace out_of_scanning;
    const PairWords* pairs = text.writing().pairWords;
    const OutOfWords* words = pairs != nullptr ? pairs->outOf : nullptr;
    if (words == nullptr) {
        return std::nullopt;
    }
    const std::string_view view = text.view();
    const DigitSpan part = text.spanAt(offset);
    // A unit of time may stand after one blank ("24 h/24").
    const std::size_t lettersStart =
        part.end + 1 < view.size() && view[part.end] == ' ' && isASCIILetter(view[part.end + 1])
            ? part.end + 1
            : part.end;
    // Most numbers have neither a slash nor letters right after them.
    if (lettersStart >= view.size() ||
        (view[lettersStart] != '/' &&
         (words->rateUnits.empty() || !isASCIILetter(view[lettersStart])))) {
        return std::nullopt;
    }
    // Only letters as many as the longest unit's are looked at: a longer word is no unit.
    std::size_t mostLetters = 0;
    for (const RateUnit& unit : words->rateUnits) {
        mostLetters = std::max(mostLetters, unit.letters.size());
    }
    std::size_t slash = lettersStart;
    while (slash < view.size() && slash - lettersStart <= mostLetters &&
           isASCIILetter(view[slash])) {
        ++slash;
    }
    const std::string_view letters = view.substr(lettersStart, slash - lettersStart);
    const RateUnit* unit = letters.empty() ? nullptr : rateUnitOf(*words, letters);
    if (text.scalarAt(slash) != U'/' || !text.hasDigitAt(text.after(slash)) ||
        (!letters.empty() && unit == nullptr)) {
        return std::nullopt;
    }
    DigitRun partRun = text.runAt(offset);
    DigitRun wholeRun = text.runAt(text.after(slash));
    const std::size_t end = wholeRun.end;
    if (isZeroLed(partRun.digits) || isZeroLed(wholeRun.digits) || wholeRun.digits == "0" ||
        wholeRun.digits == "1" || !countsNoMore(partRun.digits, wholeRun.digits) ||
        !standsAlone(text, offset, end, joinedBefore, joinedAfter)) {
        return std::nullopt;
    }
    OutOf outOf{.part = std::move(partRun.digits),
                .whole = std::move(wholeRun.digits),
                .use = OutOfUse::rate,
                .unitLetters = letters};
    if (unit == nullptr) {
        const WordAfterNumber after = wordAfterNumber(view, end);
        const bool word = after.kind == WordAfterNumber::Kind::word && !after.glued(end);
        if (word && listsWord(words->ofAWhole, after.word)) {
            return std::nullopt;
        }
        if (countsServings(view, offset, after, *words)) {
            return servingsForm(offset, end, std::move(outOf.part), std::move(outOf.whole));
        }
        if (word && listsWord(words->people, after.word)) {
            outOf.use = OutOfUse::share;
        } else if (followsMarking(view, offset, outOf.whole, *words)) {
            outOf.use = OutOfUse::mark;
        } else if (numbersPlace(view, offset, end, outOf.whole, *words)) {
            outOf.use = OutOfUse::place;
        } else {
            return std::nullopt;
        }
    }
    return formOf(offset, end, std::move(outOf));
}

}  // namespace sonavex::Numbers
