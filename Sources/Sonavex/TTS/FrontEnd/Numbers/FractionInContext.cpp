#include "Sonavex/TTS/FrontEnd/Numbers/FractionInContext.h"

#include <algorithm>
#include <array>
#include <string>

#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace fraction_in_context {
namespace {

constexpr char32_t rightSingleQuote = 0x2019;

bool isWord(const WordAfterNumber& after) {
    return after.kind == WordAfterNumber::Kind::word;
}

// The word after the one that ends at `end`, past an apostrophe that elides the first («d'entre
// eux», «de l'électorat»).
WordAfterNumber wordAfterWord(std::string_view text, std::size_t end) {
    const WordAfterNumber next = wordAfterNumber(text, end);
    if (next.kind != WordAfterNumber::Kind::punctuation || next.start != end) {
        return next;
    }
    const Character mark = characterAt(text, end);
    if (mark.scalar != U'\'' && mark.scalar != rightSingleQuote) {
        return next;
    }
    return wordAfterNumber(text, end + mark.length);
}

// Whether words name the whole after the word of a part that ends at `end`: a word, and neither
// it nor the one after it a time of the calendar ("of voters", "of the votes", «del sueldo»; not
// "of 2023", "of next year").
bool namesWhole(std::string_view text, std::size_t end, const OutOfWords& words) {
    const WordAfterNumber first = wordAfterWord(text, end);
    if (!isWord(first) || listsWord(words.calendar, first.word)) {
        return false;
    }
    const WordAfterNumber second = wordAfterWord(text, first.wordEnd());
    return !isWord(second) || !listsWord(words.calendar, second.word);
}

// Whether the words right after the pair that ends at `end` make it a part of a whole.
bool partOfAWholeAfter(std::string_view text, std::size_t end, const OutOfWords& words) {
    const WordAfterNumber after = wordAfterNumber(text, end);
    if (!isWord(after) || after.glued(end)) {
        return false;
    }
    return listsWord(words.parts, after.word) ||
           (listsWord(words.ofAWhole, after.word) && namesWhole(text, after.wordEnd(), words));
}

// Whether a word of a part stands right before the offset, or before the linking words there
// ("a fraction of 1/30", «una proporción de 1/15»).
bool followsWordOfAPart(std::string_view text, std::size_t offset, const OutOfWords& words) {
    LetterWord before = letterWordBefore(text, offset);
    while (listsWord(words.linking, before.word)) {
        before = letterWordBefore(text, before.start);
    }
    return listsWord(words.partsBefore, before.word);
}

// Whether the two numbers could be the month and the day of a date in the writing's order.
bool mayBeMonthAndDay(std::int64_t first, std::int64_t second, DateOrder order) {
    const std::int64_t month = order == DateOrder::monthFirst ? first : second;
    const std::int64_t day = order == DateOrder::monthFirst ? second : first;
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The days of each month, the 29th of February among them.
constexpr std::array<std::int64_t, 12> daysInMonth = {31, 29, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};

// Whether the two numbers are a day that a month has, in the writing's order.
bool namesDayOfMonth(std::int64_t first, std::int64_t second, DateOrder order) {
    const std::int64_t month = order == DateOrder::monthFirst ? first : second;
    const std::int64_t day = order == DateOrder::monthFirst ? second : first;
    return month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth[static_cast<std::size_t>(month - 1)];
}

// Whether only blanks stand between the start of its line and the offset.
bool opensLine(std::string_view text, std::size_t offset) {
    while (offset > 0) {
        const auto before = characterBefore(text, offset);
        if (!before || isLineBreak(*before)) {
            return true;
        }
        if (!isAmountBlank(*before)) {
            return false;
        }
        offset = previousStart(text, offset);
    }
    return true;
}

// Whether nothing but blanks and one mark of punctuation stands between the offset and the end
// of its line.
bool endsLine(std::string_view text, std::size_t offset) {
    WordAfterNumber after = wordAfterNumber(text, offset);
    if (after.kind == WordAfterNumber::Kind::punctuation) {
        after = wordAfterNumber(text, after.start + characterAt(text, after.start).length);
    }
    return after.kind == WordAfterNumber::Kind::lineBreak ||
           after.kind == WordAfterNumber::Kind::textEnd;
}

// Whether a verb's object may stand after the word: it opens its sentence or is written in lower
// case, and is none of the words before a noun.
bool mayTakeObject(std::string_view text, const LetterWord& word, const OutOfWords& words) {
    if (word.word.empty() || listsWord(words.beforeANoun, word.word)) {
        return false;
    }
    return opensSentence(text, word.start) || lowercaseWord(word.word) == word.word;
}

constexpr std::array<std::int64_t, 14> commonDenominators = {2, 3,  4,  5,  6,  7,  8,
                                                             9, 10, 12, 16, 32, 64, 100};

}  // namespace
}  // namespace fraction_in_context

bool isCommonDenominator(std::int64_t denominator) {
    return std::ranges::find(fraction_in_context::commonDenominators, denominator) !=
           fraction_in_context::commonDenominators.end();
}

bool wordsMakeFraction(const ScannedText& text, std::size_t start, std::size_t end,
                       std::int64_t numerator, std::int64_t denominator) {
    using namespace fraction_in_context;
    const PairWords* pairs = text.writing().pairWords;
    const OutOfWords* words = pairs != nullptr ? pairs->outOf : nullptr;
    if (words == nullptr || numerator >= denominator) {
        return false;
    }
    const std::string_view view = text.view();
    if (!partOfAWholeAfter(view, end, *words) && !followsWordOfAPart(view, start, *words)) {
        return false;
    }
    return !mayBeMonthAndDay(numerator, denominator, text.writing().dateOrder) ||
           !listsWord(words->beforeADay, letterWordBefore(view, start).word);
}

bool wordsAfterMakeFraction(const ScannedText& text, std::size_t end) {
    const PairWords* pairs = text.writing().pairWords;
    const OutOfWords* words = pairs != nullptr ? pairs->outOf : nullptr;
    return words != nullptr && fraction_in_context::partOfAWholeAfter(text.view(), end, *words);
}

bool namesReference(std::string_view first, std::string_view second) {
    constexpr std::size_t longerByAHundredfold = 2;
    return first.size() >= second.size() + longerByAHundredfold;
}

bool standsAsFraction(const ScannedText& text, std::size_t start, std::size_t end,
                      std::int64_t numerator, std::int64_t denominator) {
    using namespace fraction_in_context;
    constexpr std::int64_t hoursOfADay = 24;
    constexpr std::int64_t daysOfAWeek = 7;
    constexpr std::int64_t hundred = 100;
    constexpr std::int64_t thousand = 1000;
    constexpr std::int64_t longestMonth = 31;
    const PairWords* pairs = text.writing().pairWords;
    const OutOfWords* words = pairs != nullptr ? pairs->outOf : nullptr;
    const bool dayOrHundred =
        denominator <= longestMonth || (denominator % hundred == 0 && denominator <= thousand);
    if (words == nullptr || !dayOrHundred ||
        namesDayOfMonth(numerator, denominator, text.writing().dateOrder) ||
        (numerator == hoursOfADay && denominator == daysOfAWeek) ||
        numerator + denominator == hundred ||
        namesReference(std::to_string(numerator), std::to_string(denominator))) {
        return false;
    }
    // A proper fraction stands alone on its line too; two numbers alone whose first is the
    // larger are read apart, as a list or a count and a part of it may be ("250/3").
    const std::string_view view = text.view();
    return (numerator < denominator && opensLine(view, start) && endsLine(view, end)) ||
           mayTakeObject(view, letterWordBefore(view, start), *words);
}

}  // namespace sonavex::Numbers
