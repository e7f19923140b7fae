#include "Sonavex/TTS/FrontEnd/Numbers/AmountInContext.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"
#include "Sonavex/TTS/FrontEnd/Numbers/YearWords.h"

namespace sonavex::Numbers {

namespace amount_in_context {

// A whole number as written, with nothing around it: no sign, currency, unit, grouping, decimals
// or fraction, and none drawn as a look-alike.
bool isPlainWhole(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return amount.sign == Sign::none && !amount.currency && amount.unit == Unit::none &&
           !quantity.whole.empty() && !quantity.grouped && !quantity.decimals &&
           !quantity.fraction && quantity.style == NumeralStyle::plain;
}

bool startsWithAny(std::string_view text, std::span<const std::string_view> words) {
    return std::ranges::any_of(words,
                               [text](std::string_view word) { return text.starts_with(word); });
}

bool endsWithAny(std::string_view text, std::span<const std::string_view> words) {
    return std::ranges::any_of(words,
                               [text](std::string_view word) { return text.ends_with(word); });
}

// Whether the name of a month follows the number that ends at `end`, after the word that parts a
// day from its month where the language writes one («05 de mayo», «05 mai»).
bool monthFollows(std::string_view text, std::size_t end, const CodeWords& words) {
    if (words.months.empty()) {
        return false;
    }
    WordAfterNumber after = wordAfterNumber(text, end);
    if (!words.beforeMonth.empty()) {
        if (after.kind != WordAfterNumber::Kind::word ||
            lowercaseWord(after.word) != words.beforeMonth) {
            return false;
        }
        after = wordAfterNumber(text, after.wordEnd());
    }
    return after.kind == WordAfterNumber::Kind::word &&
           std::ranges::find(words.months, lowercaseWord(after.word)) != words.months.end();
}

// Whether a day of the month stands before its month's name, with no word between where the
// writing writes one or none («1 marzo», «1 mars»): a plain whole number of one or two digits
// from 1 to 31, after no letter, the name after the blanks on its line.
bool namesDayBeforeMonth(const ScannedText& text, const NumberForm& form, const Amount& amount) {
    const CodeWords* words = text.writing().codeWords;
    const std::string& digits = amount.quantity.whole;
    if (words == nullptr || words->months.empty() || form.afterLetter || !isPlainWhole(amount) ||
        !amount.suffix.empty() || digits.size() > 2) {
        return false;
    }
    const int day = std::stoi(digits);
    const WordAfterNumber after = wordAfterNumber(text.view(), form.end);
    return day >= 1 && day <= 31 && after.kind == WordAfterNumber::Kind::word &&
           !after.glued(form.end) &&
           std::ranges::find(words->months, lowercaseWord(after.word)) != words->months.end();
}

// A number led by a zero is a code unless the writing's words around it make it a rank, a part
// of a date or a time, a count or a day before its month.
bool isCode(const ScannedText& text, const NumberForm& form, const Amount& amount) {
    if (!isZeroLed(amount)) {
        return false;
    }
    const CodeWords* words = text.writing().codeWords;
    if (words == nullptr) {
        return true;
    }
    const std::string_view before = text.view().substr(0, form.start);
    const std::string_view after = text.view().substr(form.end);
    return !endsWithAny(before, words->rankingBefore) &&
           !startsWithAny(after, words->partMarksAfter) &&
           !(words->countedBy != nullptr && words->countedBy(after)) &&
           !monthFollows(text.view(), form.end, *words);
}

bool namesTwoDigitYear(const ScannedText& text, const NumberForm& form, const Amount& amount) {
    if (amount.elidedCentury) {
        return amount.suffix.empty();
    }
    const auto namesYear = text.writing().namesTwoDigitYear;
    return namesYear != nullptr && isPlainWhole(amount) && !form.afterLetter &&
           namesYear(amount.quantity.whole, text.view().substr(0, form.start),
                     text.view().substr(form.end));
}

// The two digits that end a span of years right before 年, after a four-digit year, in a writing
// that names years by two digits ("1990-95年").
bool endsSpanOfYears(const ScannedText& text, const NumberForm& form, const Range& range) {
    constexpr std::string_view yearMark = "年";
    return text.writing().namesTwoDigitYear != nullptr && isPlainWhole(range.from) &&
           isPlainWhole(range.to) && range.from.quantity.whole.size() == 4 &&
           range.to.quantity.whole.size() == 2 &&
           text.view().substr(form.end).starts_with(yearMark);
}

// Whether the word right before the number that starts at the offset, past the blanks on its
// line, sets it in time ("in 1990 dollars", "May 1999").
bool datedBefore(std::string_view text, std::size_t start, const YearWords& words) {
    const std::string_view before = letterWordBefore(text, start).word;
    return !before.empty() &&
           (listsWord(words.datingWords, before) ||
            std::ranges::find(words.datingNames, before) != words.datingNames.end());
}

// Whether four digits make a time of day on a 24-hour clock ("2130").
bool isTimeOfDay(std::string_view digits) {
    return digits.size() == 4 && (digits[0] < '2' || (digits[0] == '2' && digits[1] < '4')) &&
           digits[2] < '6';
}

// Whether a noun the number counts follows the number that ends at the offset, glued to it or
// after the blanks on its line, with a word that says more of the count between if any ("1250
// pupils", "1000 more volunteers", "1500euro"); not a noun that makes the number a time of day
// after a word that places it so ("at 2130 hours").
bool countedNounAfter(std::string_view text, const NumberForm& form, std::string_view digits,
                      const YearWords& words) {
    WordAfterNumber after = wordAfterNumber(text, form.end);
    if (after.kind != WordAfterNumber::Kind::word) {
        return false;
    }
    if (listsWord(words.qualifiers, after.word)) {
        after = wordAfterNumber(text, after.wordEnd());
        if (after.kind != WordAfterNumber::Kind::word) {
            return false;
        }
    }
    if (listsWord(words.clockNouns, after.word) && isTimeOfDay(digits) &&
        listsWord(words.clockWordsBefore, letterWordBefore(text, form.start).word)) {
        return false;
    }
    return listsWord(words.countedNouns, after.word) || words.countsUnit(after.word);
}

// Whether the number of the form with these digits (the last of a range) counts the noun after
// the form rather than names a year, as the writing's words right beside the form say.
bool countsNounAfter(const ScannedText& text, const NumberForm& form, std::string_view digits) {
    const YearWords* words = text.writing().yearWords;
    return words != nullptr && !form.afterLetter &&
           countedNounAfter(text.view(), form, digits, *words) &&
           !datedBefore(text.view(), form.start, *words);
}

// A plain whole number of four digits that no zero leads: a year or a count.
bool mayNameYear(const Amount& amount) {
    const std::string& whole = amount.quantity.whole;
    return isPlainWhole(amount) && whole.size() == 4 && whole.front() != '0';
}

// A one that ends at the form's end, with the text before the form.
bool countsOneDay(const ScannedText& text, const NumberForm& form, const Amount& amount) {
    const auto countsDay = text.writing().countsOneDay;
    const Quantity& quantity = amount.quantity;
    return countsDay != nullptr && quantity.whole == "1" && !quantity.decimals &&
           !quantity.fraction &&
           countsDay(text.view().substr(0, form.start), text.view().substr(form.end));
}

// A whole number that ends at the form's end, with the text before the form, as the writing's
// words say.
bool countsRateHundredths(const ScannedText& text, const NumberForm& form, const Amount& amount) {
    const auto countsHundredths = text.writing().countsRateHundredths;
    const Quantity& quantity = amount.quantity;
    return countsHundredths != nullptr && !quantity.whole.empty() && !quantity.decimals &&
           !quantity.fraction &&
           countsHundredths(text.view().substr(0, form.start), text.view().substr(form.end));
}

}  // namespace amount_in_context

void readWordsAroundAmounts(const ScannedText& text, NumberForm& form) {
    using namespace amount_in_context;
    if (auto* amount = std::get_if<Amount>(&form.value)) {
        amount->twoDigitYear = namesTwoDigitYear(text, form, *amount);
        amount->dayBeforeMonthName = namesDayBeforeMonth(text, form, *amount);
        amount->code = !amount->dayBeforeMonthName && isCode(text, form, *amount);
        amount->countsOneDay = countsOneDay(text, form, *amount);
        amount->countsRateHundredths = countsRateHundredths(text, form, *amount);
        amount->countsNoun =
            mayNameYear(*amount) && countsNounAfter(text, form, amount->quantity.whole);
    } else if (auto* range = std::get_if<Range>(&form.value)) {
        range->from.code = isZeroLed(range->from);
        range->to.code = isZeroLed(range->to);
        range->to.twoDigitYear = endsSpanOfYears(text, form, *range);
        range->to.countsOneDay = countsOneDay(text, form, range->to);
        // The ends of a range count alike ("1200-1500 pupils").
        if (mayNameYear(range->from) || mayNameYear(range->to)) {
            const bool counts = countsNounAfter(text, form, range->to.quantity.whole);
            range->from.countsNoun = counts && mayNameYear(range->from);
            range->to.countsNoun = counts && mayNameYear(range->to);
        }
    }
}

}  // namespace sonavex::Numbers
