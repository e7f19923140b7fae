#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsNumberSpeller.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsNumberNames.h"

namespace sonavex {

namespace {

namespace words = LuxTtsEnglishNormalizer;
namespace names = LuxTtsNumberNames;
using namespace Numbers;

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

// The word at the offset, after at most one blank, when it is one of the lower-case words in
// any letter case and stands whole (no letter, digit or "_" after it): where it ends.
std::optional<std::pair<std::string_view, std::size_t>> wordAfter(
    std::string_view text, std::size_t offset, std::span<const std::string_view> candidates) {
    if (offset < text.size() && text[offset] == ' ') {
        ++offset;
    }
    const std::string_view rest = text.substr(std::min(offset, text.size()));
    for (const std::string_view word : candidates) {
        if (rest.size() < word.size()) {
            continue;
        }
        const bool same = std::equal(word.begin(), word.end(), rest.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
        });
        if (same && !isWordCharacter(characterAt(rest, word.size()).scalar)) {
            return std::pair(word, offset + word.size());
        }
    }
    return std::nullopt;
}

// "<numerator> <ordinal>s" alone ("two thirds", "one half", "three quarters"), or after a whole
// number ("a half", "an eighth", "two thirds").
std::string fractionWords(const Fraction& fraction, bool afterWhole) {
    const std::string numerator = std::to_string(fraction.numerator);
    const std::string denominator = std::to_string(fraction.denominator);
    if (afterWhole && fraction.numerator == 1) {
        // "one half" less its "one", and "one hundredth" less the "one" of the hundred.
        const std::string padded = words::expandFraction(numerator, denominator);
        std::string_view ordinal = unpadded(padded);
        for (int ones = 0; ones < 2 && ordinal.starts_with("one "); ++ones) {
            ordinal.remove_prefix(4);
        }
        return (ordinal.front() == 'e' ? "an " : "a ") + std::string(ordinal);
    }
    std::string read(unpadded(words::expandFraction(numerator, denominator)));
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
};

// An amount's words, and where its reading ends when it takes more of the text than its span.
struct AmountReading {
    std::string words;
    std::optional<std::size_t> end;
};

std::string signWords(Sign sign) {
    switch (sign) {
        case Sign::none:
            return {};
        case Sign::minus:
            return " minus ";
        case Sign::plus:
            return " plus ";
        case Sign::plusOrMinus:
            return " plus or minus ";
    }
    return {};
}

// A power: "squared", "cubed", "to the sixth".
std::string powerWords(const Quantity& quantity) {
    if (quantity.whole == "2") {
        return " squared ";
    }
    if (quantity.whole == "3") {
        return " cubed ";
    }
    return " to the " + words::ordinalize(unpadded(words::countWords(quantity.whole))) + " ";
}

// "st", "nd", "rd" or "th" right after whole digits makes an ordinal, read to the ending's end.
std::optional<AmountReading> ordinalReading(const Amount& amount, const AmountPlace& place) {
    const Quantity& quantity = amount.quantity;
    const std::string_view ending = amount.suffix.substr(0, 2);
    if (quantity.whole.empty() || quantity.decimals || quantity.fraction || !place.after ||
        (ending != "st" && ending != "nd" && ending != "rd" && ending != "th")) {
        return std::nullopt;
    }
    return AmountReading{" " + words::ordinalWords(quantity.whole) + " ",
                         *place.after + ending.size()};
}

// Whether the whole part is a count rather than a year: anything but a plain whole number, and
// a plain one before a currency's name.
bool isCount(const Amount& amount, const AmountPlace& place) {
    const Quantity& quantity = amount.quantity;
    if (amount.sign != Sign::none || amount.unit != Unit::none || quantity.grouped ||
        quantity.decimals || quantity.fraction || quantity.style != NumeralStyle::plain) {
        return true;
    }
    return place.after && wordAfter(place.text, *place.after, names::currencyWords());
}

std::string quantityWords(const Quantity& quantity, bool count) {
    if (quantity.fraction) {
        if (quantity.whole.empty()) {
            return " " + fractionWords(*quantity.fraction, false) + " ";
        }
        return " " + std::string(unpadded(words::countWords(quantity.whole))) + " and " +
               fractionWords(*quantity.fraction, true) + " ";
    }
    std::string read;
    if (!quantity.whole.empty()) {
        read = count ? words::countWords(quantity.whole) : words::expandNumber(quantity.whole);
    }
    if (quantity.decimals) {
        read += " point  " + words::digitWords(*quantity.decimals) + " ";
    }
    return read;
}

// The amount with its currency: a scale word after a currency written first is read before the
// unit ("$5 million"), and then the reading ends after it.
AmountReading moneyReading(const Amount& amount, const AmountPlace& place) {
    const Currency currency = *amount.currency;
    const Quantity& quantity = amount.quantity;
    const names::CurrencyName& name = names::currencyName(currency);
    const bool padded = !(currency == Currency::pound && amount.currencyFirst);
    const auto scale = amount.currencyFirst && place.after
                           ? wordAfter(place.text, *place.after, names::moneyScaleWords())
                           : std::nullopt;
    const bool minorUnits =
        !name.minorUnit.empty() && quantity.decimals && quantity.decimals->size() == 2;
    if (!scale && !quantity.fraction && (!quantity.decimals || minorUnits)) {
        return {moneyPhrase(quantity.whole, quantity.decimals.value_or(""), currency, padded,
                            MoneyCounts::words),
                std::nullopt};
    }
    std::string read = padded ? " " : "";
    read += quantityWords(quantity, true);
    if (scale) {
        read.append(" ").append(scale->first);
    }
    read.append(" ").append(name.units);
    return {padded ? read + " " : read, scale ? std::optional(scale->second) : std::nullopt};
}

// " percent", " degrees Celsius"; a degree when there is one.
std::string unitWords(Unit unit, bool one) {
    switch (unit) {
        case Unit::none:
            return {};
        case Unit::percent:
            return " percent";
        case Unit::degree:
            return one ? " degree" : " degrees";
        case Unit::degreesCelsius:
            return one ? " degree Celsius" : " degrees Celsius";
        case Unit::degreesFahrenheit:
            return one ? " degree Fahrenheit" : " degrees Fahrenheit";
    }
    return {};
}

std::string unitWords(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return unitWords(amount.unit,
                     isOne(quantity.whole) && !quantity.decimals && !quantity.fraction);
}

AmountReading amountReading(const Amount& amount, const AmountPlace& place) {
    AmountReading reading;
    if (amount.power) {
        reading.words = powerWords(amount.quantity);
    } else if (amount.currency) {
        reading = moneyReading(amount, place);
    } else if (auto ordinal = ordinalReading(amount, place)) {
        reading = std::move(*ordinal);
    } else {
        reading.words = quantityWords(amount.quantity, isCount(amount, place));
    }
    if (amount.sign != Sign::none) {
        reading.words.insert(0, signWords(amount.sign));
    }
    reading.words += unitWords(amount);
    return reading;
}

// "nine o'clock", "ten oh five", "fourteen hundred", "nine" before "pm", "ten oh five and thirty
// seconds".
std::string clockTimeWords(const ClockTime& time) {
    const std::string_view meridiem = time.meridiemAsWritten;
    std::string read = " " + words::cardinalWords(time.hours);
    if (time.minutes == 0) {
        if (meridiem.empty()) {
            read += time.hours >= 1 && time.hours <= 12 ? " o'clock" : " hundred";
        }
    } else {
        read.append(time.minutes < 10 ? " oh " : " ").append(words::cardinalWords(time.minutes));
    }
    if (time.seconds && *time.seconds > 0) {
        read.append(" and ").append(words::cardinalWords(*time.seconds));
        read += *time.seconds == 1 ? " second" : " seconds";
    }
    read += ' ';
    return read + std::string(meridiem);
}

std::string dateWords(const Date& date) {
    return " " + std::string(names::monthName(date.month)) + " " +
           words::ordinalize(words::cardinalWords(date.day)) + "," +
           words::expandNumber(date.yearDigits);
}

std::string telephoneWords(const Telephone& telephone) {
    std::string read = telephone.international ? " plus " : " ";
    for (std::size_t group = 0; group < telephone.groups.size(); ++group) {
        read += group == 0 ? "" : ", ";
        read += words::digitWords(telephone.groups[group]);
    }
    return read + " ";
}

// "version one point two point three", "one point ten point zero", "twenty-four seven".
std::string sequenceWords(const NumberSequence& sequence) {
    std::string read = sequence.versionMark ? " version " : " ";
    for (std::size_t part = 0; part < sequence.parts.size(); ++part) {
        const std::string& digits = sequence.parts[part];
        if (sequence.separator == '/') {
            read += part == 0 ? "" : " ";
            read += unpadded(words::expandNumber(digits));
        } else {
            read += part == 0 ? "" : " point ";
            read += unpadded(words::countWords(digits));
        }
    }
    return read + unitWords(sequence.unit, false) + " ";
}

}  // namespace

NumberWriting LuxTtsNumberSpeller::writing() const {
    return {DecimalMark::point, DateOrder::monthFirst};
}

bool LuxTtsNumberSpeller::partsWordsFromLetters() const {
    return false;
}

SpelledNumber LuxTtsNumberSpeller::spell(const NumberForm& form, std::string_view text) const {
    SpelledNumber spelled{.words = {}, .end = form.end};
    if (const auto* amount = std::get_if<Amount>(&form.value)) {
        AmountReading reading = amountReading(*amount, {text, form.start, form.end});
        spelled.words = std::move(reading.words);
        spelled.end = reading.end.value_or(form.end);
    } else if (const auto* range = std::get_if<Range>(&form.value)) {
        const AmountReading from = amountReading(range->from, {text, form.start, std::nullopt});
        const AmountReading to = amountReading(range->to, {text, std::nullopt, form.end});
        spelled.words = from.words + " to " + to.words;
        spelled.end = to.end.value_or(form.end);
    } else if (const auto* time = std::get_if<ClockTime>(&form.value)) {
        spelled.words = clockTimeWords(*time);
    } else if (const auto* date = std::get_if<Date>(&form.value)) {
        spelled.words = dateWords(*date);
    } else if (const auto* telephone = std::get_if<Telephone>(&form.value)) {
        spelled.words = telephoneWords(*telephone);
    } else {
        spelled.words = sequenceWords(std::get<NumberSequence>(form.value));
    }
    // A reading that ends on a word keeps a blank from a letter or digit after it.
    if (!spelled.words.empty() && spelled.words.back() != ' ' &&
        isWordCharacter(characterAt(text, spelled.end).scalar)) {
        spelled.words += ' ';
    }
    return spelled;
}

const LuxTtsNumberSpeller& luxTtsNumberSpeller() {
    static const LuxTtsNumberSpeller speller;
    return speller;
}

std::string moneyPhrase(std::string_view whole, std::string_view minor, Currency currency,
                        bool padded, MoneyCounts counts) {
    const names::CurrencyName& name = names::currencyName(currency);
    const auto write = [counts](std::string_view digits) {
        return counts == MoneyCounts::words ? words::countWords(digits) : std::string(digits);
    };
    const bool wholeZero = isAllZeros(whole);
    const bool minorZero = isAllZeros(minor);
    std::string read = padded ? " " : "";
    if (wholeZero && minorZero) {
        read.append("zero ").append(name.units);
    }
    if (!wholeZero) {
        read.append(write(whole)).append(" ").append(isOne(whole) ? name.unit : name.units);
    }
    if (!minorZero) {
        if (currency == Currency::pound && !wholeZero) {
            read.append(" ").append(write(minor));
        } else {
            read.append(wholeZero ? "" : ", ").append(write(minor)).append(" ");
            read.append(isOne(minor) ? name.minorUnit : name.minorUnits);
        }
    }
    return padded ? read + " " : read;
}

}  // namespace sonavex
