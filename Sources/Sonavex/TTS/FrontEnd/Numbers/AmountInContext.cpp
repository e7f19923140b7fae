#include "Sonavex/TTS/FrontEnd/Numbers/AmountInContext.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SecondsSymbolWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"
#include "Sonavex/TTS/FrontEnd/Numbers/YearWords.h"

namespace sonavex::Numbers {

namespace amount_in_context {
namespace {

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

// The text without the blanks that end it.
std::string_view withoutBlanksAtEnd(std::string_view text) {
    for (auto before = characterBefore(text, text.size()); before && isAmountBlank(*before);
         before = characterBefore(text, text.size())) {
        text = text.substr(0, previousStart(text, text.size()));
    }
    return text;
}

// Whether the words right before the number name it a code: a noun that names an order's, an
// account's or a model's number, after no digit, with a linking word and blanks between or none
// ("订单号20230915001", "尾号是5678"; not "5月1号12点"), or capital letters run into it or one
// blank before it ("RTX 3080", "A380"). The number is a whole of three digits or more, and no word
// after it counts it ("GDP 1200亿").
bool namedCode(const ScannedText& text, const NumberForm& form, const Amount& amount,
               const CodeWords& words) {
    constexpr std::size_t fewestDigits = 3;
    // A writing that names codes neither after capitals nor by nouns names none.
    if ((!words.codeAfterCapitals && words.codeNounEndings.empty()) || !isPlainWhole(amount) ||
        amount.quantity.whole.size() < fewestDigits || amount.unitSymbol || amount.scale ||
        !amount.suffix.empty()) {
        return false;
    }
    const std::string_view view = text.view();
    const std::string_view lead = view.substr(0, form.start);
    std::string_view before = withoutBlanksAtEnd(lead);
    bool named = false;
    if (words.codeAfterCapitals && lead.size() - before.size() <= 1 && !before.empty()) {
        const LetterWord letters = letterWordBefore(view, form.start);
        named = !letters.word.empty() && std::ranges::all_of(letters.word, [](char letter) {
            return letter >= 'A' && letter <= 'Z';
        });
    }
    if (!named && !words.codeNounEndings.empty()) {
        const auto link = std::ranges::find_if(
            words.linksToCode, [before](std::string_view word) { return before.ends_with(word); });
        if (link != words.linksToCode.end()) {
            before = withoutBlanksAtEnd(before.substr(0, before.size() - link->size()));
        }
        const auto noun = std::ranges::find_if(
            words.codeNounEndings,
            [before](std::string_view ending) { return before.ends_with(ending); });
        if (noun != words.codeNounEndings.end()) {
            const auto beforeNoun = characterBefore(before, before.size() - noun->size());
            named = beforeNoun && isIdeographOrKana(*beforeNoun);
        }
    }
    if (!named || words.countedAfterName == nullptr) {
        return named;
    }
    std::string_view after = view.substr(form.end);
    if (after.starts_with(' ')) {
        after.remove_prefix(1);
    }
    return !words.countedAfterName(lead, after);
}

// Whether the number stands alone in brackets right after a name of ideographs or kana, as a
// listed company's stock code is written ("贵州茅台（600519）", "（00700）"): a whole of five or
// six digits, the opening bracket right before it, the closing one right after it.
bool codeInBracketsAfterName(const ScannedText& text, const NumberForm& form,
                             const Amount& amount) {
    const std::size_t digits = amount.quantity.whole.size();
    if (!isPlainWhole(amount) || digits < 5 || digits > 6 || amount.unitSymbol || amount.scale ||
        !amount.suffix.empty()) {
        return false;
    }
    const auto opening = text.before(form.start);
    const Character closing = text.at(form.end);
    if (!(opening == U'(' && closing.scalar == U')') &&
        !(opening == 0xFF08 /* （ */ && closing.scalar == 0xFF09 /* ） */)) {
        return false;
    }
    const auto name = text.before(text.startBefore(form.start));
    return name && isIdeographOrKana(*name);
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
    // The day and the byte after it are told first: most numbers are no day of a month, and a
    // month's name stands after a blank, which an ASCII byte other than a blank is not.
    int day = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            day = std::stoi(digits);
            break;
        }
        day = day * 10 + (digit - '0');
    }
    const std::string_view view = text.view();
    const auto next = static_cast<unsigned char>(form.end < view.size() ? view[form.end] : '\0');
    if (day < 1 || day > 31 ||
        (next < 0x80 && !platform::text::isASCIIWhiteSpace(static_cast<char>(next)))) {
        return false;
    }
    const WordAfterNumber after = wordAfterNumber(view, form.end);
    if (after.kind != WordAfterNumber::Kind::word || after.glued(form.end)) {
        return false;
    }
    // A word of ASCII letters, most words after a number, is matched in lower case where it
    // stands, with no copy made.
    if (platform::text::isASCII(after.word)) {
        return std::ranges::any_of(words->months, [&after](std::string_view month) {
            return std::ranges::equal(after.word, month, [](char letter, char lower) {
                return platform::text::asciiLowercased(letter) == lower;
            });
        });
    }
    return std::ranges::find(words->months, lowercaseWord(after.word)) != words->months.end();
}

// A number led by a zero is a code unless the writing's words around it make it a rank, a part
// of a date or a time, a count or a day before its month.
bool isCode(const ScannedText& text, const NumberForm& form, const Amount& amount) {
    const CodeWords* words = text.writing().codeWords;
    if (!isZeroLed(amount)) {
        return words != nullptr &&
               (namedCode(text, form, amount, *words) ||
                (words->codeInBracketsAfterName && codeInBracketsAfterName(text, form, amount)));
    }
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

// Whether the word right before the number, past the blanks on its line, sets it in time whatever
// follows ("in 1990 dollars", "May 1999").
bool datedBefore(const LetterWord& before, const YearWords& words) {
    return !before.word.empty() &&
           (listsWord(words.datingWords, before.word) ||
            std::ranges::find(words.datingNames, before.word) != words.datingNames.end());
}

// Whether four digits may name a year of the last century or this one, as four digits written
// plainly in running text most often do, a count of so many being written grouped: from 1901 to
// 2099, and no round hundred ("1970", "2019"; not "1460", "2310", "1900", "2000").
bool mayNameRecentYear(std::string_view digits) {
    return digits.size() == 4 && (digits.starts_with("19") || digits.starts_with("20")) &&
           !digits.ends_with("00");
}

// Whether four digits make a time of day on a 24-hour clock ("2130").
bool isTimeOfDay(std::string_view digits) {
    return digits.size() == 4 && (digits[0] < '2' || (digits[0] == '2' && digits[1] < '4')) &&
           digits[2] < '6';
}

// Whether the word, in lower case, is a plural by the language's ending or one of the nouns it
// counts as they stand ("homes", "families", "staff", "people", "million").
bool isCountedShape(const std::string& lowered, const YearWords& words) {
    if (listsWord(words.notNouns, lowered)) {
        return false;
    }
    return listsWord(words.otherPlurals, lowered) ||
           (lowered.size() > words.pluralEnding.size() + 1 &&
            lowered.ends_with(words.pluralEnding) && !endsWithAny(lowered, words.singularEndings));
}

// Whether the word, in lower case, may be a noun: none of the words and endings that are no noun
// ("first", "was", "monthly", "remaining").
bool mayBeNoun(const std::string& lowered, const YearWords& words) {
    return !listsWord(words.notNouns, lowered) && !endsWithAny(lowered, words.notNounEndings);
}

bool startsWithCapital(std::string_view word) {
    return !word.empty() && word.front() >= 'A' && word.front() <= 'Z';
}

// Whether the word that ends at the offset stands among words with their capitals, as a title
// writes them: no word in lower case follows it on its line ("1300 Pupils"; not "1905
// Refreshes the weary", a name or a verb).
bool inTitle(std::string_view text, std::size_t end) {
    const WordAfterNumber next = wordAfterNumber(text, end);
    return next.kind != WordAfterNumber::Kind::word || startsWithCapital(next.word);
}

// Whether the word after the number, which ends at `end`, is counted by it: a unit or a
// currency, or a noun of the counted shape, in lower case or in a title.
bool isCounted(std::string_view text, const WordAfterNumber& word, const YearWords& words) {
    return words.countsUnit(word.word) ||
           ((!startsWithCapital(word.word) || inTitle(text, word.wordEnd())) &&
            isCountedShape(lowercaseWord(word.word), words));
}

// What the words right after four digits make of them.
enum class Reading { undecided, count, year };

// Whether the word after the number, of a plural's shape by its ending, is rather a verb whose
// subject the number is, as a count of many takes none: an article, a possessive or a pronoun
// after it, its object, or a noun of the counted shape ("1999 marks the end", "2070 selects
// transitions"; "1500 policemen converged").
bool verbOfTheNumber(std::string_view text, const WordAfterNumber& word, const YearWords& words) {
    const std::string lowered = lowercaseWord(word.word);
    if (words.countsUnit(word.word) || listsWord(words.otherPlurals, lowered)) {
        return false;
    }
    const WordAfterNumber next = wordAfterNumber(text, word.wordEnd());
    return next.kind == WordAfterNumber::Kind::word &&
           (listsWord(words.objectsOfAVerb, next.word) ||
            (!startsWithCapital(next.word) && isCountedShape(lowercaseWord(next.word), words)));
}

// Whether the clause ends right after the word that ends at the offset: punctuation, the line's
// end or the text's.
bool endsClause(std::string_view text, std::size_t end) {
    const WordAfterNumber next = wordAfterNumber(text, end);
    return next.kind == WordAfterNumber::Kind::punctuation ||
           next.kind == WordAfterNumber::Kind::lineBreak ||
           next.kind == WordAfterNumber::Kind::textEnd;
}

// The words after the number of the form, on its line: a unit, a currency or a noun it counts,
// glued or after the blanks, at most one word that says more of the count between, or a word that
// compares a count where the clause ends after it, make a count ("1250 pupils", "1000 more
// volunteers", "1500euro", "2475 staff", "then 1850 more."); "'s", any other word with
// its capital (a name, or the next sentence where no mark ends this one), any other letters glued
// to the digits, or a noun in the singular, which a count of many never qualifies, make a year
// ("1999's", "2010 Toyota", "1906 The drink", "1110xxxx", "1979 tax law", "the 1999 season"),
// and so does a noun that makes the number a time of day after a word that places it so ("at 2130
// hours").
Reading readingAfter(std::string_view text, const NumberForm& form, std::string_view digits,
                     const YearWords& words) {
    const std::string_view rest = text.substr(form.end);
    if (rest.starts_with("'s") || rest.starts_with("\u2019s")) {
        return Reading::year;
    }
    const WordAfterNumber after = wordAfterNumber(text, form.end);
    if (after.kind != WordAfterNumber::Kind::word) {
        return Reading::undecided;
    }
    if (listsWord(words.clockNouns, after.word) && isTimeOfDay(digits) &&
        listsWord(words.clockWordsBefore, letterWordBefore(text, form.start).word)) {
        return Reading::year;
    }
    if (isCounted(text, after, words)) {
        return verbOfTheNumber(text, after, words) ? Reading::year : Reading::count;
    }
    if (startsWithCapital(after.word) || after.glued(form.end)) {
        return Reading::year;
    }
    const std::string lowered = lowercaseWord(after.word);
    if (listsWord(words.qualifiers, lowered) || endsWithAny(lowered, words.notNounEndings)) {
        const WordAfterNumber next = wordAfterNumber(text, after.wordEnd());
        if ((next.kind == WordAfterNumber::Kind::word && isCounted(text, next, words)) ||
            (listsWord(words.comparatives, lowered) && endsClause(text, after.wordEnd()))) {
            return Reading::count;
        }
        return Reading::undecided;
    }
    return mayBeNoun(lowered, words) ? Reading::year : Reading::undecided;
}

// Whether the word is written in capitals alone, two or more: an acronym that names a standard,
// a code page or a maker ("IEEE 1394", "RFC 1918", "CP 1251").
bool isAcronym(std::string_view word) {
    return word.size() >= 2 &&
           std::ranges::all_of(word, [](char letter) { return letter >= 'A' && letter <= 'Z'; });
}

// Whether the word before the number makes it qualify a noun, or name something as a label does:
// a determiner, one that says a count is about so many before digits that may name a recent year
// ("some 1955 references"; "some 1850 workers" counts), a possessive's "s" after its apostrophe,
// the last word of a compound joined by hyphens ("Kennedy's 1960 campaign", "center-fire 1961
// rifles"), or an acronym.
bool qualifiesNoun(std::string_view text, std::string_view digits, const LetterWord& before,
                   const YearWords& words) {
    if (listsWord(words.determiners, before.word) || isAcronym(before.word) ||
        (listsWord(words.approximating, before.word) && mayNameRecentYear(digits))) {
        return true;
    }
    const std::string_view head = text.substr(0, before.start);
    const bool compound = !before.word.empty() && head.size() >= 2 && head.back() == '-' &&
                          isAlphabetLetter(static_cast<unsigned char>(head[head.size() - 2]));
    return compound || (before.word == "s" && (head.ends_with('\'') || head.ends_with("\u2019")));
}

// Whether the word before the number is a noun that numbers it ("page 1207", "port 2049"): a
// word in lower case that may be a noun, in the singular, after no pronoun or helping verb that
// would make it a verb ("we enter 1961", "has said 1960").
bool numberedByNoun(std::string_view text, const LetterWord& before, const YearWords& words) {
    if (before.word.empty() || startsWithCapital(before.word)) {
        return false;
    }
    const std::string lowered = lowercaseWord(before.word);
    return mayBeNoun(lowered, words) && !lowered.ends_with(words.pluralEnding) &&
           !listsWord(words.beforeAVerb, letterWordBefore(text, before.start).word);
}

// Whether the word before the number keeps it a year whatever noun follows: one that sets it in
// time, or makes it qualify a noun or names it as a label, save before a unit it counts ("in 1990
// dollars", "the 1960 elections"; "a 1000 watt bulb").
bool yearByWordBefore(std::string_view text, const NumberForm& form, std::string_view digits,
                      const LetterWord& before, const YearWords& words) {
    if (datedBefore(before, words)) {
        return true;
    }
    const WordAfterNumber unit = wordAfterNumber(text, form.end);
    return qualifiesNoun(text, digits, before, words) &&
           !(unit.kind == WordAfterNumber::Kind::word && words.countsUnit(unit.word));
}

// What the words beside a second's lone "s" after a plain whole number and one space make of it
// where they make it no second: the plural of a decade of four digits after the article a decade
// is named with ("the 1950 s"), or the letter counted after a verb of having, the clause ending
// after it ("has 2 s."). The "s" and the space become the amount's suffix or its counted letter in
// place of the symbol.
void readLoneS(const ScannedText& text, const NumberForm& form, Amount& amount) {
    constexpr std::string_view loneS = " s";
    const SecondsSymbolWords* words = text.writing().secondsSymbol;
    const std::optional<UnitSymbol>& symbol = amount.unitSymbol;
    if (words == nullptr || !symbol || symbol->written != loneS || form.afterLetter ||
        !isPlainWhole(amount)) {
        return;
    }
    const std::string_view view = text.view();
    const std::string_view before = letterWordBefore(view, form.start).word;
    const std::string_view digits = amount.quantity.whole;
    if (digits.size() == 4 && isDecade(digits) && listsWord(words->definiteArticles, before)) {
        amount.suffix = symbol->written;
    } else if (listsWord(words->having, before) &&
               endsClause(view, form.end + symbol->written.size())) {
        amount.countedLetter = symbol->written;
    } else {
        return;
    }
    amount.unitSymbol.reset();
}

// Whether a word after the number that ends at `end` is a noun it would count by its shape, and no
// unit or currency, which a count is measured in ("levels", "schools"; not "dollars").
bool countedNounAfter(std::string_view text, std::size_t end, const YearWords& words) {
    const WordAfterNumber after = wordAfterNumber(text, end);
    return after.kind == WordAfterNumber::Kind::word && !after.glued(end) &&
           !words.countsUnit(after.word) && isCountedShape(lowercaseWord(after.word), words);
}

// Whether a placing word in lower case before four digits that name no recent year is no date of
// them where a noun they count ends the clause after them ("runs in 1460 schools.").
bool placedRatherThanDated(std::string_view text, const NumberForm& form, std::string_view digits,
                           const LetterWord& before, const YearWords& words) {
    if (!listsWord(words.placingWords, before.word) || startsWithCapital(before.word) ||
        mayNameRecentYear(digits) || !countedNounAfter(text, form.end, words)) {
        return false;
    }
    return endsClause(text, wordAfterNumber(text, form.end).wordEnd());
}

// Whether a plain number of four digits counts rather than names a year, by the words beside it
// (see NumberScanner.h): a word before it that keeps it a year, save a placing word before a count
// that ends its clause; then what follows it, save a noun of the counted shape after a word that
// compares with a level where the digits may name a recent year ("below 1970 levels"); and where
// nothing does, a noun before it that numbers it makes a count ("page 1207 first"); a year else.
bool countsRatherThanNamesYear(std::string_view text, const NumberForm& form,
                               std::string_view digits, const YearWords& words) {
    const LetterWord before = letterWordBefore(text, form.start);
    if (yearByWordBefore(text, form, digits, before, words) &&
        !placedRatherThanDated(text, form, digits, before, words)) {
        return false;
    }
    const Reading after = readingAfter(text, form, digits, words);
    if (after == Reading::count && listsWord(words.comparingWords, before.word) &&
        mayNameRecentYear(digits) && countedNounAfter(text, form.end, words)) {
        return false;
    }
    if (after != Reading::undecided) {
        return after == Reading::count;
    }
    return numberedByNoun(text, before, words);
}

// Whether the ends of a range whose first is of four digits count the noun after the form: one
// the words after make counted, no word before that keeps them years, and not two ends that may
// name recent years, a span of them ("2019-2021 models"); the ends of a range are years otherwise
// ("1939-1945", "lived there 1990-2000", "the 1938-39 rules").
bool rangeCountsNounAfter(const ScannedText& text, const NumberForm& form, const Range& range) {
    const YearWords* words = text.writing().yearWords;
    const std::string_view digits = range.to.quantity.whole;
    if (mayNameRecentYear(range.from.quantity.whole) && mayNameRecentYear(digits)) {
        return false;
    }
    return words != nullptr && !form.afterLetter &&
           !yearByWordBefore(text.view(), form, range.from.quantity.whole,
                             letterWordBefore(text.view(), form.start), *words) &&
           readingAfter(text.view(), form, digits, *words) == Reading::count;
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

}  // namespace
}  // namespace amount_in_context

void readWordsAroundAmounts(const ScannedText& text, NumberForm& form) {
    using namespace amount_in_context;
    if (auto* amount = std::get_if<Amount>(&form.value)) {
        readLoneS(text, form, *amount);
        amount->twoDigitYear = namesTwoDigitYear(text, form, *amount);
        amount->dayBeforeMonthName = namesDayBeforeMonth(text, form, *amount);
        amount->code = !amount->dayBeforeMonthName && isCode(text, form, *amount);
        amount->countsOneDay = countsOneDay(text, form, *amount);
        amount->countsRateHundredths = countsRateHundredths(text, form, *amount);
        const YearWords* years = text.writing().yearWords;
        amount->countsNoun =
            years != nullptr && !form.afterLetter && mayNameYear(*amount) &&
            countsRatherThanNamesYear(text.view(), form, amount->quantity.whole, *years);
    } else if (auto* range = std::get_if<Range>(&form.value)) {
        range->from.code = isZeroLed(range->from);
        range->to.code = isZeroLed(range->to);
        range->to.twoDigitYear = endsSpanOfYears(text, form, *range);
        range->to.countsOneDay = countsOneDay(text, form, range->to);
        // The ends of a range count alike ("1200-1500 pupils").
        if (mayNameYear(range->from)) {
            const bool counts = rangeCountsNounAfter(text, form, *range);
            range->from.countsNoun = counts && mayNameYear(range->from);
            range->to.countsNoun = counts && mayNameYear(range->to);
        }
    }
}

}  // namespace sonavex::Numbers
