#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Text/CaseMapping.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishUnitWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberAbbreviations.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaledQuantity.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressSpelling.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WeekdayWords.h"

// The helpers live in a namespace of their own: the spellers of this folder are compiled in one
// batch, where their private names would meet.
namespace sonavex::Numbers::LuxTtsSpelling {

namespace {

namespace words = LuxTtsNumberWords;
namespace english = EnglishNumberWords;
namespace units = EnglishUnitWords;

// The words without the blanks around them.
std::string_view unpadded(std::string_view padded) {
    const std::size_t first = padded.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return padded.substr(first, padded.find_last_not_of(' ') - first + 1);
}

bool isWordCharacter(char32_t scalar) {
    return isAlphabetLetter(scalar) || digitValue(scalar).has_value() || scalar == U'_';
}

// "<numerator> <ordinal>s" alone ("two thirds", "one half", "three quarters"), or after a whole
// number ("a half", "an eighth", "two thirds"); "<numerator> over <denominator>" where English
// names no parts by the denominator ("eleven over one hundred twenty").
std::string fractionWords(const Fraction& fraction, bool afterWhole) {
    const std::string numerator = std::to_string(fraction.numerator);
    const std::string denominator = std::to_string(fraction.denominator);
    if (!english::namesParts(static_cast<std::uint64_t>(fraction.denominator))) {
        return std::string(unpadded(words::count(numerator))) + " " + std::string(english::over) +
               " " + std::string(unpadded(words::count(denominator)));
    }
    if (afterWhole && fraction.numerator == 1) {
        // "one half" less its "one", and "one hundredth" less the "one" of the hundred.
        const std::string padded = words::fraction(numerator, denominator);
        std::string_view ordinal = unpadded(padded);
        for (int ones = 0; ones < 2 && ordinal.starts_with("one "); ++ones) {
            ordinal.remove_prefix(4);
        }
        return (ordinal.front() == 'e' ? "an " : "a ") + std::string(ordinal);
    }
    std::string read(unpadded(words::fraction(numerator, denominator)));
    const bool plural =
        fraction.numerator != 1 && fraction.denominator != 2 && fraction.denominator != 4;
    return plural ? read + "s" : read;
}

// What the reading of an amount may look at around it.
struct AmountPlace {
    std::string_view text;
    // Where the amount starts, none for the second amount of a range (after its dash).
    std::optional<std::size_t> start;
    // Where the text after the amount starts, none when the amount is the first of a range.
    std::optional<std::size_t> after;
    // Whether a plain number may be said as a year: not in arithmetic.
    bool mayBeYear = true;
};

// An amount's words, and where its reading ends when it takes more of the text than its span.
struct AmountReading {
    std::string words;
    std::optional<std::size_t> end;
};

std::string signWords(Sign sign) {
    if (sign == Sign::none) {
        return {};
    }
    return " " + std::string(english::signName(sign)) + " ";
}

// A power: "squared", "cubed", "to the sixth", "to the minus nineteen" (a raised plus adds
// nothing).
std::string powerWords(const Amount& power) {
    const std::string& exponent = power.quantity.whole;
    if (power.sign == Sign::minus) {
        return " to the" + signWords(Sign::minus) + std::string(unpadded(words::count(exponent))) +
               " ";
    }
    if (exponent == "2") {
        return " squared ";
    }
    if (exponent == "3") {
        return " cubed ";
    }
    return " to the " + words::ordinal(exponent) + " ";
}

// "st", "nd", "rd" or "th" right after whole digits makes an ordinal, read to the ending's end.
std::optional<AmountReading> ordinalReading(const Amount& amount, const AmountPlace& place) {
    const Quantity& quantity = amount.quantity;
    // An ending drawn raised is the ending written plain ("1ˢᵗ", "2ⁿᵈ"), read whole.
    const std::string plain = plainEnding(amount.suffix);
    const bool raised = plain != amount.suffix;
    const std::string_view ending = std::string_view(plain).substr(0, 2);
    if (quantity.whole.empty() || quantity.decimals || quantity.fraction || !place.after ||
        (ending != "st" && ending != "nd" && ending != "rd" && ending != "th")) {
        return std::nullopt;
    }
    return AmountReading{" " + words::ordinal(quantity.whole) + " ",
                         *place.after + (raised ? amount.suffix.size() : ending.size())};
}

// "s" right after a decade's digits, or after a stray blank, makes it plural, read to the "s":
// "1990s" nineteen nineties, "'60s" sixties, "2000s" two thousands, "the 1950 s".
std::optional<AmountReading> decadeReading(const Amount& amount, const AmountPlace& place) {
    const Quantity& quantity = amount.quantity;
    if (!isPluralS(amount.suffix) || !place.after || quantity.grouped || quantity.decimals ||
        quantity.fraction || quantity.style != NumeralStyle::plain) {
        return std::nullopt;
    }
    const auto decade = english::decade(quantity.whole);
    if (!decade) {
        return std::nullopt;
    }
    return AmountReading{" " + *decade + " ", *place.after + amount.suffix.size()};
}

// Whether the whole part is a count rather than a year: anything but a plain whole number, and
// a plain one that counts the noun after it (Amount::countsNoun: "1500 dollars", "1250 pupils").
bool isCount(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return amount.sign != Sign::none || amount.unit != Unit::none || quantity.grouped ||
           quantity.decimals || quantity.fraction || quantity.style != NumeralStyle::plain ||
           amount.countsNoun;
}

std::string quantityWords(const Quantity& quantity, bool count) {
    if (quantity.fraction) {
        if (quantity.whole.empty()) {
            return " " + fractionWords(*quantity.fraction, false) + " ";
        }
        return " " + std::string(unpadded(words::count(quantity.whole))) + " and " +
               fractionWords(*quantity.fraction, true) + " ";
    }
    std::string read;
    if (!quantity.whole.empty()) {
        // Grouped, more digits than a year's are a count, named by its scales however large.
        read = quantity.grouped && quantity.whole.size() > 4 ? words::groupedCount(quantity.whole)
               : count                                       ? words::count(quantity.whole)
                                                             : words::numberOrYear(quantity.whole);
    }
    if (quantity.decimals) {
        read += " point  " + words::digitByDigit(*quantity.decimals) + " ";
    }
    return read;
}

// An amount with no currency and the scale its letters give it ("1.2m people"); the number it
// makes where English has no word for the scale.
std::string scaledWords(const Amount& amount) {
    const auto scale = english::scaleName(*amount.scale);
    if (!scale) {
        return quantityWords(scaledQuantity(amount.quantity, *amount.scale), true);
    }
    return quantityWords(amount.quantity, true) + " " + std::string(*scale) + " ";
}

// The amount with its currency: the scale its letters or word give it read before the unit
// ("$85k", "$5 million", "3 M€"); the number it makes where English has no word for the scale.
AmountReading moneyReading(const Amount& amount) {
    const Currency currency = *amount.currency;
    const units::CurrencyNames& names = units::currencyNames(currency);
    const bool padded = !(currency == Currency::pound && amount.currencyFirst);
    const auto scale = amount.scale ? english::scaleName(*amount.scale) : std::nullopt;
    const Quantity quantity =
        amount.scale && !scale ? scaledQuantity(amount.quantity, *amount.scale) : amount.quantity;
    const bool minorUnits =
        !names.minorOne.empty() && quantity.decimals && quantity.decimals->size() == 2;
    if (!scale && !quantity.fraction && (!quantity.decimals || minorUnits)) {
        return {words::moneyPhrase(quantity.whole, quantity.decimals.value_or(""), currency, padded,
                                   quantity.grouped ? words::MoneyCounts::groupedWords
                                                    : words::MoneyCounts::words),
                std::nullopt};
    }
    std::string read = padded ? " " : "";
    read += quantityWords(quantity, true);
    if (scale) {
        read.append(" ").append(*scale);
    }
    read.append(" ").append(names.many);
    return {padded ? read + " " : read, std::nullopt};
}

// " percent", " degrees Celsius"; a degree when there is one.
std::string unitWords(Unit unit, bool one) {
    if (unit == Unit::none) {
        return {};
    }
    return " " + units::unitName(unit, one);
}

std::string unitWords(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return unitWords(amount.unit,
                     isOne(quantity.whole) && !quantity.decimals && !quantity.fraction);
}

bool isRegnal(const Amount& amount) {
    return amount.romanNumeral && amount.romanNumeral->use == RomanNumeralUse::regnal;
}

// "six  feet", "one  kilometer", "a  one hundred  meter sprint", " three quarters  of a mile": a
// quantity with the name of the unit whose symbol follows it, read to the symbol's end; none for
// a unit English leaves as written.
std::optional<AmountReading> measuredReading(const Amount& amount, const AmountPlace& place) {
    const auto names = amount.unitSymbol && place.after
                           ? units::measureNames(amount.unitSymbol->measure)
                           : std::nullopt;
    if (!names) {
        return std::nullopt;
    }
    const bool oneMeant = place.start && (units::followsWord(place.text, *place.start, "a") ||
                                          units::followsWord(place.text, *place.start, "an"));
    return AmountReading{quantityWords(amount.quantity, true) + " " +
                             units::measureAfterQuantity(*names, amount.quantity, oneMeant),
                         *place.after + amount.unitSymbol->written.size()};
}

AmountReading amountReading(const Amount& amount, const AmountPlace& place) {
    AmountReading reading;
    if (isRegnal(amount)) {
        reading.words = " the " + words::ordinal(amount.quantity.whole) + " ";
    } else if (amount.power) {
        reading.words = powerWords(amount);
    } else if (amount.twoDigitYear) {
        reading.words = " " + english::elidedYear(amount.quantity.whole) + " ";
    } else if (amount.currency) {
        reading = moneyReading(amount);
    } else if (amount.scale) {
        reading.words = scaledWords(amount);
    } else if (auto measured = measuredReading(amount, place)) {
        reading = std::move(*measured);
    } else if (auto ordinal = ordinalReading(amount, place)) {
        reading = std::move(*ordinal);
    } else if (!amount.countedLetter.empty() && place.after) {
        const bool one = isOne(amount.quantity.whole);
        reading = {quantityWords(amount.quantity, true) +
                       std::string(one ? english::letterS : english::lettersS),
                   *place.after + amount.countedLetter.size()};
    } else if (amount.code) {
        reading.words = " " + words::digitByDigit(amount.quantity.whole) + " ";
    } else if (auto decade = decadeReading(amount, place)) {
        reading = std::move(*decade);
    } else {
        reading.words = quantityWords(amount.quantity, !place.mayBeYear || isCount(amount));
    }
    if (amount.sign != Sign::none && !amount.power) {
        reading.words.insert(0, signWords(amount.sign));
    }
    reading.words += unitWords(amount);
    return reading;
}

// The meridiem as written, with the blank before it, but "am" and "pm" without points as their
// letters, which the lexicon may read as a word or not at all: "a m", "p m" ("9am" nine a m).
std::string meridiemWords(const ClockTime& time) {
    const std::string_view written = time.meridiemAsWritten;
    const std::size_t letters = written.find_first_not_of(' ');
    if (letters != std::string_view::npos) {
        const std::string lowered = platform::text::lowercasedASCII(written.substr(letters));
        if (lowered == "am" || lowered == "pm") {
            return std::string(written.substr(0, letters)) + lowered.front() + " m";
        }
    }
    return std::string(written);
}

// "nine o'clock", "ten oh five", "fourteen hundred", "nine" before "pm", "ten oh five and thirty
// seconds", and the meridiem (meridiemWords).
std::string clockTimeWords(const ClockTime& time) {
    if (time.span) {
        return " " + english::hoursAndMinutes(time, words::wording) + " ";
    }
    return " " + english::clockTime(time, words::wording) + " " + meridiemWords(time);
}

// " and " between a range's ends after "between", " to " anywhere else.
std::string rangeWord(std::string_view text, std::size_t start) {
    return units::followsWord(text, start, english::between)
               ? " " + std::string(english::betweenAnd) + " "
               : " " + std::string(english::rangeTo) + " ";
}

std::string dateWords(const Date& date) {
    const std::string month = " " + std::string(english::monthName(date.month)) + " ";
    const std::string day = english::ordinalOfLastWord(words::cardinal(date.day));
    switch (date.parts) {
        case DateParts::monthAndDay:
            if (date.dayWrittenFirst) {
                return " the " + day + " of" + month;
            }
            return month + day + " ";
        case DateParts::yearAndMonth:
            return month + words::numberOrYear(date.yearDigits);
        case DateParts::yearMonthDay:
            break;
    }
    return month + day + "," + words::numberOrYear(date.yearDigits);
}

// Two numbers said apart (" forty, three ", " six - three "): each as it reads alone, the hyphen
// kept between them only where each is one word and the two are not heard as one number.
AmountReading apartReading(const Range& range, std::string_view text, const NumberForm& form) {
    const AmountReading from = amountReading(range.from, {text, form.start, std::nullopt});
    AmountReading to = amountReading(range.to, {text, std::nullopt, form.end});
    const bool heardAsOne =
        heardAsOneNumber(range.from.quantity, range.to.quantity, english::runOn);
    to.words.insert(
        0, markMayStandBetween(from.words, to.words, heardAsOne)
               ? from.words + std::string(text.substr(range.apart->start,
                                                      range.apart->end - range.apart->start))
               : " " + std::string(unpadded(from.words)) + std::string(english::apartPause));
    return to;
}

// A group of digits as the count it is, with no blank around it.
std::string groupAsNumber(std::string_view digits) {
    return std::string(unpadded(words::count(digits)));
}

// "version one point two point three", "one point ten point zero", "nineteen point zero one point
// zero nine" (a part a zero leads said digit by digit, each zero said), "twenty-four seven", "two
// hundred fifty slash three", "eighty slash one hundred thirty-two" (the second heard otherwise as
// one number with the first), a reference "five hundred twelve slash three", and a name's two
// numbers ("seven eleven").
std::string sequenceWords(const NumberSequence& sequence) {
    if (sequence.networkAddress) {
        return " " + english::networkAddressWords(sequence, groupAsNumber) + " ";
    }
    std::string read = sequence.versionMark ? " version " : " ";
    for (std::size_t part = 0; part < sequence.parts.size(); ++part) {
        const std::string& digits = sequence.parts[part];
        if (sequence.separator != '.') {
            const bool slash = part > 0 && sequence.separator == '/' &&
                               (sequence.reference ||
                                heardAsOneNumber(sequence.parts[part - 1], digits, english::runOn));
            read += part == 0 ? "" : slash ? " " + std::string(english::slash) + " " : " ";
            read += unpadded(words::numberOrYear(digits));
        } else {
            read += part == 0 ? "" : " point ";
            read +=
                unpadded(digits.size() > 1 && digits.front() == '0' ? words::digitByDigit(digits)
                                                                    : words::count(digits));
        }
    }
    return read + unitWords(sequence.unit, false) + " ";
}

// " two  plus  two  equals  four ", " five  by  ten  centimeters ", " at least  eighteen ": each
// number a count, with the unit it names or its symbol as written.
std::string expressionWords(const Expression& expression, std::string_view text) {
    std::string read;
    // The words of a chain of comparisons, looked for once for all its signs.
    const ArithmeticWords& arithmetic = wordsFor(englishArithmeticWords, expression);
    for (const Operand& operand : expression.operands) {
        const ComparisonWords words =
            operand.operation ? operationWords(arithmetic, *operand.operation, expression.bound)
                              : ComparisonWords{};
        if (!words.before.empty()) {
            read.append(" ").append(words.before).append(" ");
        }
        if (operand.squareRoot) {
            if (operand.signBeforeRoot != Sign::none) {
                read += signWords(operand.signBeforeRoot);
            }
            read.append(" ").append(englishArithmeticWords.squareRootOf).append(" ");
        }
        if (const auto& number = operand.number) {
            const AmountReading reading = amountReading(
                *number,
                {.text = text, .start = operand.start, .after = operand.end, .mayBeYear = false});
            read += reading.words;
            if (number->unitSymbol && !reading.end) {
                read.append(" ").append(unpadded(number->unitSymbol->written)).append(" ");
            }
            if (operand.exponent) {
                read += powerWords(*operand.exponent);
            }
        }
        if (!operand.letter.empty()) {
            read.append(" ").append(operand.letter).append(" ");
        }
        if (!words.after.empty()) {
            read.append(" ").append(words.after).append(" ");
        }
    }
    return read;
}

// The noun counted before a rate's slash as written, then the rate's words (" a month ", " per
// minute ").
void readRate(SpelledNumber& spelled, const NumberForm& form, std::string_view text) {
    const Rate* rate = rateOf(form);
    if (rate == nullptr || spelled.end > rate->slash) {
        return;
    }
    spelled.words += text.substr(spelled.end, rate->slash - spelled.end);
    spelled.words.append(" ")
        .append(ratesMoney(form) ? rate->unit->withMoney : rate->unit->withCount)
        .append(" ");
    spelled.end = rate->end;
}

}  // namespace

}  // namespace sonavex::Numbers::LuxTtsSpelling

namespace sonavex::Numbers {

// LuxTts reads the numbers of English text, so it writes them as the English speller does.
NumberWriting LuxTtsNumberSpeller::writing() const {
    return englishNumberSpeller().writing();
}

bool LuxTtsNumberSpeller::partsWordsFromLetters() const {
    return false;
}

std::string_view LuxTtsNumberSpeller::pauseBetween(const Amount& first,
                                                   const Amount& second) const {
    return heardAsOneNumber(first, second, EnglishNumberWords::runOn)
               ? std::string_view(EnglishNumberWords::apartPause)
               : std::string_view();
}

SpelledNumber LuxTtsNumberSpeller::spell(const NumberForm& form, std::string_view text) const {
    namespace spelling = LuxTtsSpelling;
    using spelling::AmountReading;
    // A heart holds no number: nothing is said for it ("I <3 you").
    if (std::holds_alternative<Heart>(form.value)) {
        return {{}, form.end};
    }
    if (const auto number = formPastNumberAbbreviation(form)) {
        // "No. 41": " number", then the number as it reads alone.
        SpelledNumber spelled = spell(*number, text);
        spelled.words = " " + std::string(englishNumberAbbreviations.word) + spelled.words;
        return spelled;
    }
    SpelledNumber spelled{.words = {}, .end = form.end};
    if (const auto* amount = std::get_if<Amount>(&form.value)) {
        AmountReading reading = spelling::amountReading(*amount, {text, form.start, form.end});
        spelled.words = std::move(reading.words);
        spelled.end = reading.end.value_or(form.end);
    } else if (const auto* range = std::get_if<Range>(&form.value); range && range->apart) {
        const AmountReading apart = spelling::apartReading(*range, text, form);
        spelled.words = apart.words;
        spelled.end = apart.end.value_or(form.end);
    } else if (range) {
        // A currency written only before the first amount is said after the second ("$5-10"
        // five to ten dollars).
        Amount first = range->from;
        Amount second = range->to;
        if (first.currency && !second.currency) {
            second.currency = std::exchange(first.currency, std::nullopt);
            second.currencyFirst = first.currencyFirst;
        }
        const AmountReading from = spelling::amountReading(first, {text, form.start, std::nullopt});
        const AmountReading to = spelling::amountReading(second, {text, std::nullopt, form.end});
        spelled.words = from.words + spelling::rangeWord(text, form.start) + to.words;
        spelled.end = to.end.value_or(form.end);
    } else if (const auto* opening = std::get_if<RangeOpening>(&form.value)) {
        // The first end as it reads on its own, or as the time it is before a meridiem when it
        // has minutes ("6.30-9.30pm" six thirty): the second is the next form.
        const auto& time = opening->firstTime;
        spelled.words =
            (time && (time->minutes > 0 || time->seconds)
                 ? spelling::clockTimeWords(*time)
                 : readNumbers(text.substr(form.start, opening->firstEnd - form.start), *this)) +
            spelling::rangeWord(text, form.start);
    } else if (const auto* score = std::get_if<Score>(&form.value)) {
        // " two - one ", the counts as written whichever is larger and the mark between them
        // where their words allow it, else " forty  to  three "; " two  to  three ", a ratio's
        // terms.
        const std::string first = LuxTtsNumberWords::count(score->first);
        const std::string second = LuxTtsNumberWords::count(score->second);
        const bool keepsMark =
            !score->ratio && markMayStandBetween(first, second,
                                                 heardAsOneNumber(score->first, score->second,
                                                                  EnglishNumberWords::runOn));
        const std::string between =
            keepsMark ? std::string(score->mark)
                      : " " +
                            std::string(score->ratio ? EnglishNumberWords::ratioTo
                                                     : EnglishNumberWords::scoreTo) +
                            " ";
        spelled.words = first + between + second;
    } else if (const auto* outOf = std::get_if<OutOf>(&form.value)) {
        spelled.words = LuxTtsNumberWords::count(outOf->part) + " " +
                        std::string(outOf->use == OutOfUse::place ? EnglishNumberWords::placeOf
                                                                  : EnglishNumberWords::outOf) +
                        " " + LuxTtsNumberWords::count(outOf->whole);
    } else if (const auto* time = std::get_if<ClockTime>(&form.value)) {
        spelled.words = spelling::clockTimeWords(*time);
    } else if (const auto* date = std::get_if<Date>(&form.value)) {
        spelled.words = spelling::dateWords(*date);
    } else if (const auto* telephone = std::get_if<Telephone>(&form.value)) {
        spelled.words =
            " " + EnglishNumberWords::telephoneWords(*telephone, spelling::groupAsNumber) + " ";
    } else if (const auto* expression = std::get_if<Expression>(&form.value)) {
        spelled.words = spelling::expressionWords(*expression, text);
    } else if (const auto* address = std::get_if<WebAddress>(&form.value)) {
        spelled.words =
            webAddressWords(*address, englishWebAddressWords, &LuxTtsNumberWords::digitByDigit);
    } else if (const auto* days = std::get_if<DayRange>(&form.value)) {
        spelled.words = dayRangeWords(*days, englishWeekdayWords, text.substr(0, form.start));
    } else if (std::holds_alternative<BracketedWeekday>(form.value)) {
        // No English writing names days in brackets by their letters: they stay as written.
        spelled.words = text.substr(form.start, form.end - form.start);
    } else if (const auto* zone = std::get_if<ZoneOffset>(&form.value)) {
        // " minus  five ", " plus  five thirty ": the hours and minutes as a clock says them.
        spelled.words = spelling::signWords(zone->sign) +
                        (zone->minutes > 0 ? spelling::clockTimeWords(clockTimeOf(*zone))
                                           : LuxTtsNumberWords::count(std::to_string(zone->hours)));
    } else {
        spelled.words = spelling::sequenceWords(std::get<NumberSequence>(form.value));
    }
    spelling::readRate(spelled, form, text);
    // A reading that ends on a word keeps a blank from a letter or digit after it.
    if (!spelled.words.empty() && spelled.words.back() != ' ' &&
        spelling::isWordCharacter(characterAt(text, spelled.end).scalar)) {
        spelled.words += ' ';
    }
    return spelled;
}

const LuxTtsNumberSpeller& luxTtsNumberSpeller() {
    static const LuxTtsNumberSpeller speller;
    return speller;
}

}  // namespace sonavex::Numbers
