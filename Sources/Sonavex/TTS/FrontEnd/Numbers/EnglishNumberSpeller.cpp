#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DigitGroupWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishUnitWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MonthWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberAbbreviations.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleNouns.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaledQuantity.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SecondsSymbolWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ServiceNumbers.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressSpelling.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WeekdayWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/YearWords.h"

// The helpers live in a namespace of their own: the spellers of this folder are compiled in one
// batch, where their private names would meet.
namespace sonavex::Numbers::EnglishSpelling {

namespace {

namespace words = EnglishNumberWords;
namespace units = EnglishUnitWords;

// Where a form stands: what decides whether a number is a year or a power, and the words
// after it.
struct Place {
    std::string_view text;
    std::size_t start = 0;
    // Where the reading ends so far: the form's end, or past an ending read into it.
    std::size_t end = 0;
    bool afterLetter = false;
    // Whether a year may stand here: not at one end of a range whose other end is none.
    bool mayBeYear = true;
};

// The words of an amount and how many bytes of its ending they take.
struct Reading {
    std::string words;
    std::size_t endingTaken = 0;
};

bool isWholeOnly(const Quantity& quantity) {
    return !quantity.whole.empty() && !quantity.decimals && !quantity.fraction;
}

std::string signWords(Sign sign) {
    return sign == Sign::none ? "" : std::string(words::signName(sign)) + " ";
}

// The whole part's cardinal, " point " and the decimals digit by digit, or a fraction alone or
// after the whole part.
std::string quantityWords(const Quantity& quantity) {
    std::string said = quantity.whole.empty() ? std::string() : words::cardinal(quantity.whole);
    if (quantity.decimals) {
        said += (said.empty() ? "point " : " point ") + words::digitByDigit(*quantity.decimals);
    }
    if (const auto& fraction = quantity.fraction) {
        said = said.empty() ? words::fraction(fraction->numerator, fraction->denominator, false)
                            : said + " and " +
                                  words::fraction(fraction->numerator, fraction->denominator, true);
    }
    return said;
}

// A count as it is written: a whole number with a leading zero digit by digit ("007").
std::string countWords(const Quantity& quantity) {
    return isWholeOnly(quantity) ? words::wholeNumber(quantity.whole) : quantityWords(quantity);
}

std::string moneyWords(const Quantity& quantity, Currency currency) {
    const units::CurrencyNames& names = units::currencyNames(currency);
    const std::string many(names.many);
    const auto& decimals = quantity.decimals;
    if (!names.minorOne.empty() && decimals && decimals->size() == 2) {
        const std::string minor = words::cardinal(*decimals) + " " +
                                  std::string(isOne(*decimals) ? names.minorOne : names.minorMany);
        if (isAllZeros(quantity.whole)) {
            return isAllZeros(*decimals) ? "zero " + many : minor;
        }
        const std::string major = words::cardinal(quantity.whole) + " " +
                                  std::string(isOne(quantity.whole) ? names.one : many);
        return isAllZeros(*decimals) ? major : major + " and " + minor;
    }
    const bool single = isWholeOnly(quantity) && isOne(quantity.whole);
    return quantityWords(quantity) + " " + std::string(single ? names.one : many);
}

// The sign of a power said before its number: a minus only, a raised plus adds nothing.
std::string powerSignWords(const Amount& power) {
    return power.sign == Sign::minus ? std::string(words::signName(Sign::minus)) + " "
                                     : std::string();
}

// A power after a number or a letter alone: "squared", "cubed", "to the power of six", "to the
// power of minus three".
std::string powerWords(const Amount& power) {
    const std::string_view exponent = power.quantity.whole;
    if (power.sign != Sign::minus && (exponent == "2" || exponent == "3")) {
        return exponent == "2" ? "squared" : "cubed";
    }
    return "to the power of " + powerSignWords(power) + words::cardinal(exponent);
}

// A power that raises a term of an expression, as a number written in scientific notation is
// said: "squared", "cubed", "to the twenty third", "to the minus nineteen".
std::string termPowerWords(const Amount& power) {
    const std::string_view exponent = power.quantity.whole;
    if (power.sign == Sign::minus) {
        return "to the " + powerSignWords(power) + words::cardinal(exponent);
    }
    if (exponent == "2" || exponent == "3") {
        return powerWords(power);
    }
    return "to the " + words::ordinal(exponent);
}

// A plain four-digit number from 1001 to 2099: a year when nothing else makes it a count. A
// thousand is said "one thousand" even as a year.
bool isYearShaped(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    if (amount.sign != Sign::none || amount.currency || amount.unit != Unit::none ||
        !amount.suffix.empty() || quantity.style != NumeralStyle::plain || quantity.grouped ||
        !isWholeOnly(quantity) || quantity.whole.size() != 4) {
        return false;
    }
    const std::string_view digits = quantity.whole;
    return (digits.starts_with('1') && digits != "1000") || digits.starts_with("20");
}

// A year-shaped number standing on its own, not counting the noun after it (the scanner's
// Amount::countsNoun: "1250 pupils", "1000 dollars"; "in 1990 dollars" is a year).
bool readsAsYear(const Amount& amount, const Place& place) {
    return isYearShaped(amount) && !amount.countsNoun && !place.afterLetter && place.mayBeYear;
}

// A right ordinal ending read into the number, or the plural of a decade, glued or after a stray
// blank ("the 1950 s"); any other ending is left as written.
Reading readingWithEnding(const Amount& amount, const std::string& sign) {
    const Quantity& quantity = amount.quantity;
    const std::string_view ending = amount.suffix;
    if (isWholeOnly(quantity) && quantity.style == NumeralStyle::plain) {
        // An ending drawn raised is the ending written plain ("1ˢᵗ", "2ⁿᵈ").
        if (platform::text::lowercasedASCII(plainEnding(ending)) ==
            words::ordinalSuffix(quantity.whole)) {
            return {sign + words::ordinal(quantity.whole), ending.size()};
        }
        if (isPluralS(ending) && !quantity.grouped) {
            if (auto decade = words::decade(quantity.whole)) {
                return {sign + *decade, ending.size()};
            }
        }
    }
    return {sign + countWords(quantity)};
}

// An amount with the scale its letters or word give it, before its currency: "one point five
// million pounds", "eighty five thousand dollars", "two billion"; the number it makes where
// English has no word for the scale.
std::string scaledWords(const Amount& amount) {
    const auto name = words::scaleName(*amount.scale);
    if (!name) {
        const Quantity multiplied = scaledQuantity(amount.quantity, *amount.scale);
        return amount.currency ? moneyWords(multiplied, *amount.currency)
                               : quantityWords(multiplied);
    }
    std::string said = quantityWords(amount.quantity) + " " + std::string(*name);
    if (amount.currency) {
        said += " " + std::string(units::currencyNames(*amount.currency).many);
    }
    return said;
}

// A quantity with the name of its unit: "five kilometers", "one foot"; one of them after "a" or
// "an" ("a 100 m sprint" a one hundred meter sprint); a fraction below one "of a" unit ("¾ mi"
// three quarters of a mile).
std::string measuredWords(const Quantity& quantity, const units::MeasureNames& names,
                          const Place& place) {
    const bool oneMeant = units::followsWord(place.text, place.start, "a") ||
                          units::followsWord(place.text, place.start, "an");
    return quantityWords(quantity) + " " + units::measureAfterQuantity(names, quantity, oneMeant);
}

Reading amountReading(const Amount& amount, const Place& place) {
    const Quantity& quantity = amount.quantity;
    const std::string sign = signWords(amount.sign);
    if (amount.scale) {
        return {sign + scaledWords(amount)};
    }
    if (amount.unitSymbol) {
        if (const auto names = units::measureNames(amount.unitSymbol->measure)) {
            return {sign + measuredWords(quantity, *names, place),
                    amount.unitSymbol->written.size()};
        }
    }
    if (amount.currency) {
        return {sign + moneyWords(quantity, *amount.currency)};
    }
    if (amount.unit != Unit::none) {
        const bool single = isWholeOnly(quantity) && quantity.whole == "1";
        return {sign + quantityWords(quantity) + " " + units::unitName(amount.unit, single)};
    }
    if (amount.power) {
        return {powerWords(amount)};
    }
    if (amount.twoDigitYear) {
        return {words::elidedYear(quantity.whole)};
    }
    if (amount.romanNumeral && amount.romanNumeral->use == RomanNumeralUse::regnal) {
        return {"the " + words::ordinal(quantity.whole)};
    }
    if (!amount.countedLetter.empty()) {
        const std::string_view letter = isOne(quantity.whole) ? words::letterS : words::lettersS;
        return {countWords(quantity) + " " + std::string(letter), amount.countedLetter.size()};
    }
    if (!amount.suffix.empty()) {
        return readingWithEnding(amount, sign);
    }
    if (readsAsYear(amount, place)) {
        return {words::year(quantity.whole)};
    }
    return {sign + countWords(quantity)};
}

SpelledNumber spelled(const Amount& amount, const Place& place) {
    Reading reading = amountReading(amount, place);
    return {std::move(reading.words), place.end + reading.endingTaken};
}

// The word between a range's ends: "and" after "between", "to" anywhere else.
std::string_view rangeWord(const Place& place) {
    return units::followsWord(place.text, place.start, words::between) ? words::betweenAnd
                                                                       : words::rangeTo;
}

// Two numbers said apart ("40-3", "A330-300"): each as it reads alone, the hyphen between their
// words where it may stand ("six-three"), a pause where it may not ("forty, three", "seven
// hundred sixty seven, three hundred").
SpelledNumber spelledApart(const Range& range, const Place& place, const ApartMark& mark) {
    Place second = place;
    second.afterLetter = false;
    Reading last = amountReading(range.to, second);
    second.end += last.endingTaken;
    Place first = place;
    first.end = mark.start;
    std::string said = amountReading(range.from, first).words;
    const bool heardAsOne = heardAsOneNumber(range.from.quantity, range.to.quantity, words::runOn);
    said += markMayStandBetween(said, last.words, heardAsOne)
                ? place.text.substr(mark.start, mark.end - mark.start)
                : std::string(words::apartPause) + " ";
    return {said + last.words, second.end};
}

// "five to ten"; a currency written only before the first amount is said after the second
// ("$5–10" five to ten dollars). The ends are years only together: "1990-2000" and "1990-95"
// (nineteen ninety to ninety five), but not "500-1000" nor "1000-5000 people".
SpelledNumber spelled(const Range& range, const Place& place) {
    if (range.apart) {
        return spelledApart(range, place, *range.apart);
    }
    Amount from = range.from;
    Amount to = range.to;
    if (from.currency && !to.currency) {
        to.currency = std::exchange(from.currency, std::nullopt);
    }
    const bool years = isYearShaped(from) && (isYearShaped(to) || to.quantity.whole.size() == 2);
    Place second = place;
    second.afterLetter = false;
    second.mayBeYear = years;
    Reading last = amountReading(to, second);
    second.end += last.endingTaken;
    Place first = place;
    first.end = second.end;
    first.mayBeYear = years;
    return {
        amountReading(from, first).words + " " + std::string(rangeWord(place)) + " " + last.words,
        second.end};
}

SpelledNumber spelled(const ClockTime& time, const Place& place);

// The first end as it reads on its own, then "to"; a first clock time on the hour says its hour
// alone, as before a meridiem ("9:00-18:00" nine to eighteen hundred).
SpelledNumber spelled(const RangeOpening& opening, const Place& place) {
    std::string first;
    if (const auto& time = opening.firstTime) {
        const bool onTheHour = time->minutes == 0 && !time->seconds &&
                               time->meridiem == Meridiem::none && time->hours >= 1 &&
                               time->hours <= 12;
        first =
            onTheHour ? words::cardinal(std::to_string(time->hours)) : spelled(*time, place).words;
    } else {
        first = readNumbers(place.text.substr(place.start, opening.firstEnd - place.start),
                            englishNumberSpeller());
    }
    return {first + " " + std::string(rangeWord(place)), place.end};
}

// "two-one", "six-four", "three:two": the counts as written whichever is larger, the mark
// between them kept as the pause between them where their words allow it, else "to" ("forty to
// three", "ninety eight to one hundred two"); a ratio's terms with "to" ("two to three").
SpelledNumber spelled(const Score& score, const Place& place) {
    const std::string first = words::wholeNumber(score.first);
    const std::string second = words::wholeNumber(score.second);
    const bool keepsMark =
        !score.ratio &&
        markMayStandBetween(first, second,
                            heardAsOneNumber(score.first, score.second, words::runOn));
    const std::string between =
        keepsMark ? std::string(score.mark)
                  : " " + std::string(score.ratio ? words::ratioTo : words::scoreTo) + " ";
    return {first + between + second, place.end};
}

// "nine out of ten", "ten out of twenty"; a place in a series "seven of twenty".
SpelledNumber spelled(const OutOf& outOf, const Place& place) {
    const std::string_view between = outOf.use == OutOfUse::place ? words::placeOf : words::outOf;
    return {words::wholeNumber(outOf.part) + " " + std::string(between) + " " +
                words::wholeNumber(outOf.whole),
            place.end};
}

SpelledNumber spelled(const ClockTime& time, const Place& place) {
    if (time.span) {
        return {words::hoursAndMinutes(time, words::phonemizerWording), place.end};
    }
    std::string said = words::clockTime(time, words::phonemizerWording);
    if (time.meridiem != Meridiem::none) {
        said += time.meridiem == Meridiem::am ? " a m" : " p m";
    }
    return {std::move(said), place.end};
}

// "May sixth, twenty twenty four"; a day and a month "March fourth", "the twenty seventh of
// March" where the day was written first, a year and a month "July twenty nineteen".
SpelledNumber spelled(const Date& date, const Place& place) {
    const std::string month(words::monthName(date.month));
    const std::string day = words::ordinal(std::to_string(date.day));
    switch (date.parts) {
        case DateParts::monthAndDay:
            if (date.dayWrittenFirst) {
                return {"the " + day + " of " + month, place.end};
            }
            return {month + " " + day, place.end};
        case DateParts::yearAndMonth:
            return {month + " " + words::year(date.yearDigits), place.end};
        case DateParts::yearMonthDay:
            break;
    }
    return {month + " " + day + ", " + words::year(date.yearDigits), place.end};
}

// A group of digits as the number it is.
std::string groupAsNumber(std::string_view digits) {
    return words::cardinal(digits);
}

SpelledNumber spelled(const Telephone& telephone, const Place& place) {
    return {words::telephoneWords(telephone, groupAsNumber), place.end};
}

// "version one point two point three", "twenty four seven", "two hundred fifty slash three" and
// "seven thousand seventy slash seven thousand seventy four" (the second heard otherwise as one
// number with the first), a reference "five hundred twelve slash three",
// a name's two numbers ("seven eleven") and a network address (networkAddressWords).
SpelledNumber spelled(const NumberSequence& sequence, const Place& place) {
    if (sequence.networkAddress) {
        return {words::networkAddressWords(sequence, groupAsNumber), place.end};
    }
    std::string said = sequence.versionMark ? "version " : "";
    for (std::size_t index = 0; index < sequence.parts.size(); ++index) {
        if (index > 0) {
            if (sequence.separator == '.') {
                said += " point ";
            } else if (sequence.separator == '/' &&
                       (sequence.reference ||
                        heardAsOneNumber(sequence.parts[index - 1], sequence.parts[index],
                                         words::runOn))) {
                said += " " + std::string(words::slash) + " ";
            } else {
                said += " ";
            }
        }
        said += words::wholeNumber(sequence.parts[index]);
    }
    if (sequence.unit != Unit::none) {
        said += " " + units::unitName(sequence.unit, false);
    }
    return {std::move(said), place.end};
}

// "two plus two equals four", "five by ten centimeters", "x equals the square root of sixteen",
// "x greater than five", "at least eighteen": each number said as a count, never as a year, with
// the unit it names or its symbol as written.
SpelledNumber spelled(const Expression& expression, const Place& place) {
    std::string said;
    const auto append = [&said](std::string_view words) {
        if (!words.empty()) {
            said += said.empty() ? "" : " ";
            said += words;
        }
    };
    // The words of a chain of comparisons, looked for once for all its signs.
    const ArithmeticWords& arithmetic = wordsFor(englishArithmeticWords, expression);
    for (const Operand& operand : expression.operands) {
        const ComparisonWords words =
            operand.operation ? operationWords(arithmetic, *operand.operation, expression.bound)
                              : ComparisonWords{};
        append(words.before);
        if (operand.squareRoot) {
            if (operand.signBeforeRoot != Sign::none) {
                append(words::signName(operand.signBeforeRoot));
            }
            append(englishArithmeticWords.squareRootOf);
        }
        if (const auto& number = operand.number) {
            const Place term{.text = place.text,
                             .start = operand.start,
                             .end = operand.end,
                             .afterLetter = false,
                             .mayBeYear = false};
            const Reading reading = amountReading(*number, term);
            append(reading.words);
            if (number->unitSymbol && reading.endingTaken == 0) {
                append(number->unitSymbol->written.substr(
                    number->unitSymbol->written.starts_with(' ') ? 1 : 0));
            }
            if (operand.exponent) {
                append(termPowerWords(*operand.exponent));
            }
        }
        append(operand.letter);
        append(words.after);
    }
    return {std::move(said), place.end};
}

// The reading of an amount or range, then the noun it counts as written and the words of its rate:
// "nine dollars and ninety nine cents a month", "sixty words per minute".
void readRate(SpelledNumber& read, const NumberForm& form, std::string_view text) {
    const Rate* rate = rateOf(form);
    if (rate == nullptr || read.end > rate->slash) {
        return;
    }
    read.words += text.substr(read.end, rate->slash - read.end);
    read.words += ' ';
    read.words += ratesMoney(form) ? rate->unit->withMoney : rate->unit->withCount;
    read.end = rate->end;
}

// "minus five", "plus five thirty": the sign, then the hours, or the hours and minutes as a clock
// says them.
SpelledNumber spelled(const ZoneOffset& zone, const Place& place) {
    return {std::string(words::signName(zone.sign)) + " " +
                (zone.minutes > 0 ? words::clockTime(clockTimeOf(zone), words::phonemizerWording)
                                  : words::cardinal(std::to_string(zone.hours))),
            place.end};
}

// "jo dot n g two zero two four at mail dot com".
SpelledNumber spelled(const WebAddress& address, const Place& place) {
    return {webAddressWords(address, englishWebAddressWords, &words::digitByDigit), place.end};
}

// "Monday to Friday".
SpelledNumber spelled(const DayRange& range, const Place& place) {
    return {dayRangeWords(range, englishWeekdayWords, place.text.substr(0, place.start)),
            place.end};
}

// No English writing names days in brackets by their letters: they stay as written.
SpelledNumber spelled(const BracketedWeekday& /*days*/, const Place& place) {
    return {std::string(place.text.substr(place.start, place.end - place.start)), place.end};
}

// A heart holds no number: nothing is said for it ("I <3 you").
SpelledNumber spelled(const Heart& /*heart*/, const Place& place) {
    return {{}, place.end};
}

}  // namespace

}  // namespace sonavex::Numbers::EnglishSpelling

namespace sonavex::Numbers {

using EnglishSpelling::Place;

NumberWriting EnglishNumberSpeller::writing() const {
    return {.decimalMark = DecimalMark::point,
            .dateOrder = DateOrder::monthFirst,
            .romanNumerals = &englishRomanNumeralWords(),
            .pairWords = &englishPairWords,
            .scaleNouns = &englishScaleNouns(),
            .scaleWords = &englishScaleWords,
            .serviceNumbers = ServiceNumbers::english,
            .yearWords = &englishYearWords(),
            .monthWords = &englishMonthWords(),
            .digitGroupWords = &englishDigitGroupWords(),
            .rateWords = &englishRateWords,
            .numberAbbreviations = &englishNumberAbbreviations,
            .weekdays = &englishWeekdayWords,
            .secondsSymbol = &englishSecondsSymbolWords};
}

bool EnglishNumberSpeller::partsWordsFromLetters() const {
    return true;
}

std::string_view EnglishNumberSpeller::pauseBetween(const Amount& first,
                                                    const Amount& second) const {
    return heardAsOneNumber(first, second, EnglishNumberWords::runOn)
               ? std::string_view(EnglishNumberWords::apartPause)
               : std::string_view();
}

SpelledNumber EnglishNumberSpeller::spell(const NumberForm& form, std::string_view text) const {
    if (const auto number = formPastNumberAbbreviation(form)) {
        // "No. 41": number, then the number as it reads alone.
        SpelledNumber read = spell(*number, text);
        read.words.insert(0, std::string(englishNumberAbbreviations.word) + " ");
        return read;
    }
    const auto before = characterBefore(text, form.start);
    const Place place{
        .text = text,
        .start = form.start,
        .end = form.end,
        .afterLetter = form.afterLetter,
        .mayBeYear = true,
    };
    SpelledNumber read = std::visit(
        [&](const auto& value) { return EnglishSpelling::spelled(value, place); }, form.value);
    EnglishSpelling::readRate(read, form, text);
    // The reading loop parts words from letters of alphabets only; English words stand apart
    // from ideographs and kana too ("2024年" twenty twenty four 年). No words need no blank.
    if (read.words.empty()) {
        return read;
    }
    if (before && isIdeographOrKana(*before)) {
        read.words.insert(0, 1, ' ');
    }
    if (isIdeographOrKana(characterAt(text, read.end).scalar)) {
        read.words += ' ';
    }
    return read;
}

const EnglishNumberSpeller& englishNumberSpeller() {
    static const EnglishNumberSpeller speller;
    return speller;
}

}  // namespace sonavex::Numbers
