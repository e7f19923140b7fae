#include "Sonavex/TTS/FrontEnd/Numbers/RomanceNumberSpeller.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "Platform/Text/NumberParsing.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace romance_reading {

// Adds a word (or words) after a blank; nothing for none.
void appendWords(std::string& words, std::string_view more) {
    if (more.empty()) {
        return;
    }
    if (!words.empty()) {
        words += ' ';
    }
    words += more;
}

// The same for words of one's own, taken whole when there is nothing before them: the words of
// a long number are not copied again.
void appendWords(std::string& words, std::string&& more) {
    if (words.empty()) {
        words = std::move(more);
        return;
    }
    appendWords(words, std::string_view(more));
}

bool isPlainWhole(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return !quantity.whole.empty() && !quantity.decimals && !quantity.fraction &&
           !amount.currency && amount.unit == Unit::none;
}

// A number before its noun agrees with it; on its own, a whole before a fraction is said as
// it is counted ("uno y medio") unless a feminine noun follows ("una y media").
Agreement wholeBeforeFraction(Agreement agreement) {
    return agreement == Agreement::feminine ? Agreement::feminine : Agreement::standalone;
}

Agreement partOfWhole(Agreement agreement) {
    return agreement == Agreement::feminine ? Agreement::feminine : Agreement::masculine;
}

}  // namespace romance_reading

std::optional<std::int64_t> romanceNumberValue(std::string_view digits) {
    const auto value = platform::text::wholeNumber<std::int64_t>(digits);
    if (value && *value <= largestRomanceNumber) {
        return value;
    }
    return std::nullopt;
}

NumberWriting RomanceNumberSpeller::writing() const {
    return {DecimalMark::comma, DateOrder::dayFirst};
}

bool RomanceNumberSpeller::partsWordsFromLetters() const {
    return true;
}

SpelledNumber RomanceNumberSpeller::spell(const NumberForm& form, std::string_view text) const {
    if (const auto* amount = std::get_if<Amount>(&form.value)) {
        return spellAmount(*amount, form, text);
    }
    std::string words;
    if (const auto* range = std::get_if<Range>(&form.value)) {
        words = rangeWords(*range, form, text);
    } else if (const auto* time = std::get_if<ClockTime>(&form.value)) {
        words = clockTime(*time);
    } else if (const auto* day = std::get_if<Date>(&form.value)) {
        words = date(*day, text, form.start);
    } else if (const auto* telephone = std::get_if<Telephone>(&form.value)) {
        words = telephoneWords(*telephone);
    } else {
        words = sequenceWords(std::get<NumberSequence>(form.value));
    }
    return {std::move(words), form.end};
}

SpelledNumber RomanceNumberSpeller::spellAmount(const Amount& amount, const NumberForm& form,
                                                std::string_view text) const {
    using namespace romance_reading;
    if (isPlainWhole(amount) && !amount.suffix.empty()) {
        if (const auto value = romanceNumberValue(amount.quantity.whole)) {
            const std::size_t end = form.end + amount.suffix.size();
            if (auto words = ordinal(*value, amount.suffix, text, end)) {
                std::string read(signWords(amount.sign));
                appendWords(read, *words);
                return {std::move(read), end};
            }
        }
    }
    if (amount.power) {
        return {powerWords(amount.quantity), form.end};
    }
    const bool agrees = isPlainWhole(amount) ||
                        (amount.quantity.fraction && !amount.currency && amount.unit == Unit::none);
    const Agreement agreement =
        agrees ? agreementAfter(text, form.start, form.end) : Agreement::masculine;
    return {amountWords(amount, agreement), form.end};
}

std::string RomanceNumberSpeller::amountWords(const Amount& amount, Agreement agreement) const {
    using namespace romance_reading;
    std::string words(signWords(amount.sign));
    // A currency the language has no words for reads as its bare amount.
    const auto currency = amount.currency ? std::ranges::find(words_.currencies, *amount.currency,
                                                              &RomanceCurrencyWords::currency)
                                          : words_.currencies.end();
    if (currency != words_.currencies.end()) {
        appendWords(words, moneyWords(amount.quantity, *currency));
    } else if (amount.quantity.fraction) {
        appendWords(words, fractionWords(amount.quantity, agreement));
    } else {
        appendWords(words, quantityWords(amount.quantity, agreement));
    }
    appendWords(words, unitWords(amount));
    return words;
}

std::string RomanceNumberSpeller::quantityWords(const Quantity& quantity,
                                                Agreement agreement) const {
    using namespace romance_reading;
    std::string words;
    if (!quantity.whole.empty()) {
        words = integerWords(quantity.whole, quantity.decimals ? Agreement::masculine : agreement);
    }
    if (quantity.decimals) {
        appendWords(words, words_.decimalMark);
        appendWords(words, decimalsWords(*quantity.decimals));
    }
    return words;
}

// «uno y medio», «medio», «media taza», «un cuarto», «tres cuartos»; «un et demi», «un demi».
std::string RomanceNumberSpeller::fractionWords(const Quantity& quantity,
                                                Agreement agreement) const {
    using namespace romance_reading;
    const Fraction& fraction = *quantity.fraction;
    std::string words;
    if (!quantity.whole.empty()) {
        words = integerWords(quantity.whole, wholeBeforeFraction(agreement));
        appendWords(words, words_.fractionAnd);
    }
    const std::string numerator =
        integerWords(std::to_string(fraction.numerator), Agreement::masculine);
    const auto part = std::ranges::find(words_.fractionParts, fraction.denominator,
                                        &RomanceFractionPart::denominator);
    if (part == words_.fractionParts.end()) {
        appendWords(words, numerator);
        appendWords(words, words_.over);
        appendWords(words,
                    integerWords(std::to_string(fraction.denominator), Agreement::standalone));
        return words;
    }
    if (fraction.numerator != 1) {
        appendWords(words, numerator);
        appendWords(words, part->many);
        return words;
    }
    const bool feminine = agreement == Agreement::feminine && !part->oneFeminine.empty();
    const bool half = fraction.denominator == 2;
    if (!half || (quantity.whole.empty() && words_.halfAloneTakesOne)) {
        appendWords(words, cardinal(1, half ? partOfWhole(agreement) : Agreement::masculine));
    }
    appendWords(words, feminine ? part->oneFeminine : part->one);
    return words;
}

// A short decimal part reads its leading zeros, then the rest as one number said on its own
// («tres coma uno», «tres coma veintiuno»); a longer one reads digit by digit, as a listener
// follows it best.
std::string RomanceNumberSpeller::decimalsWords(std::string_view decimals) const {
    using namespace romance_reading;
    if (decimals.size() > 2) {
        return countedDigits(decimals);
    }
    std::string words;
    std::size_t zeros = 0;
    for (; zeros < decimals.size() && decimals[zeros] == '0'; ++zeros) {
        appendWords(words, words_.countingDigits[0]);
    }
    if (zeros < decimals.size()) {
        appendWords(words,
                    cardinal(*romanceNumberValue(decimals.substr(zeros)), Agreement::standalone));
    }
    return words;
}

// The unit's name in number and gender, "de"/"d'" after a round million, and two decimals as
// the minor unit («3,20 €»: tres euros con veinte céntimos, trois euros vingt).
std::string RomanceNumberSpeller::moneyWords(const Quantity& quantity,
                                             const RomanceCurrencyWords& currency) const {
    using namespace romance_reading;
    const auto value = quantity.whole.empty() ? std::optional<std::int64_t>(0)
                                              : romanceNumberValue(quantity.whole);
    const bool hasFraction = quantity.decimals.has_value() || quantity.fraction.has_value();
    const auto unitName = [&](std::int64_t count, bool fractional) {
        if (!fractional && count >= 1'000'000 && count % 1'000'000 == 0) {
            return currency.ofMany;
        }
        const bool plural = words_.pluralFromTwo ? count >= 2 : (count != 1 || fractional);
        return plural ? currency.many : currency.one;
    };
    const Agreement gender = currency.feminine ? Agreement::feminine : Agreement::masculine;
    const auto& decimals = quantity.decimals;
    if (value && !currency.minorOne.empty() && decimals && decimals->size() == 2 &&
        !quantity.fraction) {
        const auto minor =
            static_cast<std::int64_t>(((*decimals)[0] - '0') * 10 + ((*decimals)[1] - '0'));
        std::string minorWords = cardinal(minor, Agreement::masculine) + " " +
                                 std::string(minor == 1 ? currency.minorOne : currency.minorMany);
        if (*value == 0 && minor > 0) {
            return minorWords;
        }
        std::string words = cardinal(*value, gender) + " " + std::string(unitName(*value, false));
        if (minor > 0 && words_.minorUnitJoin.empty()) {
            appendWords(words, cardinal(minor, Agreement::masculine));
        } else if (minor > 0) {
            appendWords(words, words_.minorUnitJoin);
            appendWords(words, minorWords);
        }
        return words;
    }
    std::string words = quantity.fraction
                            ? fractionWords(quantity, gender)
                            : quantityWords(quantity, hasFraction ? Agreement::masculine : gender);
    appendWords(words, value ? unitName(*value, hasFraction) : currency.many);
    return words;
}

std::string RomanceNumberSpeller::unitWords(const Amount& amount) const {
    const Quantity& quantity = amount.quantity;
    const bool fractional = quantity.decimals.has_value() || quantity.fraction.has_value();
    const auto value = quantity.whole.empty() ? std::optional<std::int64_t>(0)
                                              : romanceNumberValue(quantity.whole);
    const bool plural = !value || (words_.pluralFromTwo ? *value >= 2 : *value != 1 || fractional);
    return unitWords(amount.unit, plural);
}

std::string RomanceNumberSpeller::unitWords(Unit unit, bool plural) const {
    if (unit == Unit::none) {
        return {};
    }
    if (unit == Unit::percent) {
        return std::string(words_.percent);
    }
    std::string words(plural ? words_.degreeMany : words_.degreeOne);
    if (unit == Unit::degreesCelsius) {
        romance_reading::appendWords(words, words_.celsius);
    } else if (unit == Unit::degreesFahrenheit) {
        romance_reading::appendWords(words, words_.fahrenheit);
    }
    return words;
}

// «x al cuadrado», «x al cubo», «diez elevado a seis»; «x au carré», «dix puissance six».
std::string RomanceNumberSpeller::powerWords(const Quantity& quantity) const {
    if (quantity.whole == "2") {
        return std::string(words_.squared);
    }
    if (quantity.whole == "3") {
        return std::string(words_.cubed);
    }
    std::string words(words_.toThePower);
    romance_reading::appendWords(words, standaloneNumber(quantity.whole));
    return words;
}

// Both ends agree with the noun after the range: «veintiuna a treinta personas».
std::string RomanceNumberSpeller::rangeWords(const Range& range, const NumberForm& form,
                                             std::string_view text) const {
    using namespace romance_reading;
    const Agreement agreement = agreementAfter(text, form.start, form.end);
    std::string words = amountWords(range.from, wholeBeforeFraction(agreement));
    appendWords(words, words_.rangeTo);
    appendWords(words, amountWords(range.to, agreement));
    return words;
}

// The groups as written, parted by a pause; a country code is read as one number.
std::string RomanceNumberSpeller::telephoneWords(const Telephone& telephone) const {
    std::string words;
    for (std::size_t index = 0; index < telephone.groups.size(); ++index) {
        if (!words.empty()) {
            words += ", ";
        }
        if (index == 0 && telephone.international) {
            words += words_.plus;
            words += ' ';
            words += standaloneNumber(telephone.groups[index]);
        } else {
            words += telephoneGroup(telephone.groups[index]);
        }
    }
    return words;
}

// «versión uno punto dos punto tres», «veinticuatro siete».
std::string RomanceNumberSpeller::sequenceWords(const NumberSequence& sequence) const {
    using namespace romance_reading;
    std::string words = sequence.versionMark ? std::string(words_.version) : std::string();
    for (std::size_t index = 0; index < sequence.parts.size(); ++index) {
        if (index > 0 && sequence.separator == '.') {
            appendWords(words, words_.point);
        }
        appendWords(words, standaloneNumber(sequence.parts[index]));
    }
    appendWords(words, unitWords(sequence.unit, true));
    return words;
}

std::string RomanceNumberSpeller::integerWords(std::string_view digits, Agreement agreement) const {
    if (const auto value = romanceNumberValue(digits)) {
        return cardinal(*value, agreement);
    }
    return countedDigits(digits);
}

std::string RomanceNumberSpeller::standaloneNumber(std::string_view digits) const {
    if (digits.size() > 1 && digits.front() == '0') {
        return countedDigits(digits);
    }
    return integerWords(digits, Agreement::standalone);
}

std::string RomanceNumberSpeller::countedDigits(std::string_view digits) const {
    std::string words;
    words.reserve(digits.size() * 7);
    for (const char digit : digits) {
        romance_reading::appendWords(words,
                                     words_.countingDigits[static_cast<std::size_t>(digit - '0')]);
    }
    return words;
}

std::string_view RomanceNumberSpeller::signWords(Sign sign) const {
    switch (sign) {
        case Sign::none:
            return {};
        case Sign::minus:
            return words_.minus;
        case Sign::plus:
            return words_.plus;
        case Sign::plusOrMinus:
            return words_.plusOrMinus;
    }
    return {};
}

}  // namespace sonavex::Numbers
