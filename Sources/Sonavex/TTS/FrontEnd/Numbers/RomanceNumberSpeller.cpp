#include "Sonavex/TTS/FrontEnd/Numbers/RomanceNumberSpeller.h"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

#include "Platform/System/PagePopulation.h"
#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DialWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EraAbbreviations.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberAbbreviations.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaledQuantity.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressSpelling.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WeekdayWords.h"

namespace sonavex::Numbers {

namespace romance_reading {
namespace {

// Sets a blank after the words before what is appended next.
void separate(std::string& words) {
    if (!words.empty()) {
        words += ' ';
    }
}

// Adds a word (or words) after a blank; nothing for none.
void appendWords(std::string& words, std::string_view more) {
    if (more.empty()) {
        return;
    }
    separate(words);
    words += more;
}

// The bytes of the digits' words, each after a blank.
std::size_t countedDigitsLength(const std::array<std::string_view, 10>& digitWords,
                                std::string_view digits) {
    std::size_t length = 0;
    for (const char digit : digits) {
        length += digitWords[static_cast<std::size_t>(digit - '0')].size() + 1;
    }
    return length;
}

// A whole number with no decimals, fraction, currency or unit; it may carry a sign or group its
// thousands.
bool isBareWhole(const Amount& amount) {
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

}  // namespace
}  // namespace romance_reading

bool mayBeCountedNoun(const WordAfterNumber& after) {
    if (after.kind != WordAfterNumber::Kind::word) {
        return false;
    }
    const Character first = characterAt(after.word, 0);
    return first.length < after.word.size() || !platform::text::hasUppercaseProperty(first.scalar);
}

WordBefore wordBefore(std::string_view text, std::size_t offset) {
    // Longer runs of letters are no words worth looking up; the bound keeps each look short.
    constexpr std::size_t longestWordBytes = 24;
    while (offset > 0) {
        // A space, the blank before nearly every number, is passed without decoding it.
        if (text[offset - 1] == ' ') {
            --offset;
            continue;
        }
        const auto before = characterBefore(text, offset);
        if (!before || !platform::text::isWhiteSpace(*before)) {
            break;
        }
        // A word on the line before names nothing of this number («la» ending a line).
        if (isLineBreak(*before)) {
            return {{}, offset};
        }
        offset = previousStart(text, offset);
    }
    const std::size_t end = offset;
    while (offset > 0 && end - offset <= longestWordBytes) {
        // An ASCII byte is a letter or ends the word, told without decoding it.
        if (static_cast<unsigned char>(text[offset - 1]) < 0x80) {
            if (!platform::text::isASCIILetter(text[offset - 1])) {
                break;
            }
            --offset;
            continue;
        }
        const auto before = characterBefore(text, offset);
        if (!before || !isAlphabetLetter(*before)) {
            break;
        }
        offset = previousStart(text, offset);
    }
    return {text.substr(offset, end - offset), offset};
}

NumberWriting RomanceNumberSpeller::writing() const {
    return {.decimalMark = DecimalMark::comma,
            .dateOrder = DateOrder::dayFirst,
            .romanNumerals = &romanNumerals_,
            .pairWords = words_.pairWords,
            .scaleNouns = &scaleNouns_,
            .scaleWords = units_.scaleWords,
            .serviceNumbers = words_.serviceNumbers,
            .codeWords = &codeWords_,
            .monthWords = &monthWords_,
            .digitGroupWords = &digitGroupWords_,
            .rateWords = words_.rates,
            .numberAbbreviations = words_.numberAbbreviations,
            .weekdays = words_.weekdays,
            .eraAbbreviations = words_.eraAbbreviations};
}

bool RomanceNumberSpeller::partsWordsFromLetters() const {
    return true;
}

std::string_view RomanceNumberSpeller::pauseBetween(const Amount& first,
                                                    const Amount& second) const {
    return heardAsOneNumber(first, second, words_.runOn) ? std::string_view(",")
                                                         : std::string_view();
}

SpelledNumber RomanceNumberSpeller::spell(const NumberForm& form, std::string_view text) const {
    // A heart holds no number: nothing is said for it ("I <3 you").
    if (std::holds_alternative<Heart>(form.value)) {
        return {{}, form.end};
    }
    if (const auto number = formPastNumberAbbreviation(form)) {
        // «n.º 41»: número, then the number as it reads alone, a name agreeing with no word after
        // it (cuarenta y uno).
        const auto& amount = std::get<Amount>(number->value);
        SpelledNumber spelled =
            romance_reading::isBareWhole(amount) && amount.suffix.empty() && !amount.code
                ? SpelledNumber{standaloneNumber(amount.quantity.whole), number->end}
                : spell(*number, text);
        spelled.words = std::string(words_.numberAbbreviations->word) + " " + spelled.words;
        return spelled;
    }
    if (const auto* amount = std::get_if<Amount>(&form.value)) {
        SpelledNumber spelled = spellAmount(*amount, form, text);
        appendRate(spelled, form, text);
        if (amount->eraAfter != nullptr) {
            // «sesenta y tres antes de Cristo», «siglo tercero antes de Cristo».
            romance_reading::appendWords(spelled.words, amount->eraAfter->said);
            spelled.end = form.end + amount->eraWritten.size();
        }
        return spelled;
    }
    std::string words;
    if (const auto* range = std::get_if<Range>(&form.value)) {
        SpelledNumber spelled = range->apart ? apartWords(*range, form, text)
                                             : SpelledNumber{rangeWords(*range, form, text),
                                                             readingEnd(range->to, form.end)};
        appendRate(spelled, form, text);
        return spelled;
    }
    if (const auto* expression = std::get_if<Expression>(&form.value)) {
        return {expressionWords(*expression), form.end};
    }
    if (const auto* outOf = std::get_if<OutOf>(&form.value)) {
        return outOfWords(*outOf, form, text);
    }
    if (const auto* opening = std::get_if<RangeOpening>(&form.value)) {
        words = rangeOpeningWords(*opening, form, text);
    } else if (const auto* score = std::get_if<Score>(&form.value)) {
        words = scoreWords(*score);
    } else if (const auto* time = std::get_if<ClockTime>(&form.value)) {
        words = clockTime(*time);
    } else if (const auto* day = std::get_if<Date>(&form.value)) {
        words = date(*day, text, form.start);
    } else if (const auto* telephone = std::get_if<Telephone>(&form.value)) {
        words = telephoneWords(*telephone);
    } else if (const auto* address = std::get_if<WebAddress>(&form.value)) {
        words = webAddressWords(*address, *words_.webAddressWords,
                                [this](std::string_view digits) { return countedDigits(digits); });
    } else if (const auto* days = std::get_if<DayRange>(&form.value)) {
        words = dayRangeWords(*days, *words_.weekdays, text.substr(0, form.start));
    } else if (std::holds_alternative<BracketedWeekday>(form.value)) {
        // No Spanish or French writing names days in brackets by their letters: they stay as
        // written.
        words = text.substr(form.start, form.end - form.start);
    } else if (const auto* zone = std::get_if<ZoneOffset>(&form.value)) {
        // «menos cinco», «más cinco y media», «plus cinq heures trente»: the hours, or the hours
        // and minutes as a clock says them.
        words = signWords(zone->sign);
        romance_reading::appendWords(words, zone->minutes > 0
                                                ? clockTime(clockTimeOf(*zone))
                                                : standaloneNumber(std::to_string(zone->hours)));
    } else {
        words = sequenceWords(std::get<NumberSequence>(form.value));
    }
    return {std::move(words), form.end};
}

SpelledNumber RomanceNumberSpeller::spellAmount(const Amount& amount, const NumberForm& form,
                                                std::string_view text) const {
    using namespace romance_reading;
    if (amount.romanNumeral) {
        return spellRomanNumeral(amount, form, text);
    }
    if (isBareWhole(amount) && !amount.suffix.empty()) {
        if (const auto value = romanceNumberValue(amount.quantity)) {
            const std::size_t end = form.end + amount.suffix.size();
            // An ending drawn raised is the ending written plain («2.ᵒ», «1ᵉʳ»).
            if (auto words = ordinal(*value, plainEnding(amount.suffix), text, end)) {
                std::string read(signWords(amount.sign));
                appendWords(read, *words);
                return {std::move(read), end};
            }
        }
    }
    if (amount.power) {
        return {powerWords(amount), form.end};
    }
    if (amount.dayBeforeMonthName) {
        return {dayBeforeMonthName(std::stoi(amount.quantity.whole)), form.end};
    }
    // A year after an apostrophe («en el '09») is said digit by digit as a code is: "oh" is
    // English.
    if (amount.code || amount.twoDigitYear) {
        std::string words(signWords(amount.sign));
        appendCountedDigits(words, amount.quantity.whole);
        return {std::move(words), form.end};
    }
    if (isBareWhole(amount) && amount.suffix == "s" && isDecade(amount.quantity.whole)) {
        // A decade's "s", borrowed from English, is read with the number and not said: "los '60s"
        // los sesenta, "les 1990s" les mille neuf cent quatre-vingt-dix.
        return {standaloneNumber(amount.quantity.whole), form.end + amount.suffix.size()};
    }
    // A whole number agrees with what follows it only where its words change with it: the word
    // after it is looked at only then.
    bool agrees = amount.quantity.fraction && !amount.currency && amount.unit == Unit::none;
    if (isBareWhole(amount)) {
        const auto value = romanceNumberValue(amount.quantity);
        agrees = value && wordsAgree(*value);
    } else if (amount.scale == Scale::thousand && !amount.currency && !amount.quantity.decimals) {
        // A count of thousands agrees with the noun it counts («500k visitas»).
        const auto value = romanceNumberValue(amount.quantity);
        agrees = value && wordsAgree(*value);
    }
    Agreement agreement = agrees ? agreementBefore(text, form.start) : Agreement::masculine;
    if (agreement == Agreement::standalone) {
        agreement = agreementAfter(text, form.end);
    }
    std::string words;
    appendAmount(words, amount, agreement);
    return {std::move(words), readingEnd(amount, form.end)};
}

// A monarch's number, the ending written after it read with it («François Ier», «Louis XIV»);
// an ordinal ending or a noun ranked after it, its ordinal («XXe siècle», «la II Guerra
// Mundial»: segunda); any other numeral names one thing, its cardinal agreeing with no word after
// it («siglo XXI se»).
SpelledNumber RomanceNumberSpeller::spellRomanNumeral(const Amount& amount, const NumberForm& form,
                                                      std::string_view text) const {
    const std::int64_t value = romanceNumberValue(amount.quantity).value_or(0);
    const std::size_t end = form.end + amount.suffix.size();
    const RomanNumeral& numeral = *amount.romanNumeral;
    if (numeral.use == RomanNumeralUse::regnal) {
        return {regnalNumber(value, numeral.feminine), end};
    }
    if (amount.suffix.empty() && numeral.use == RomanNumeralUse::ordinal) {
        // The article before it names the noun's gender where the noun's ending does not («la
        // III Bienal»: tercera).
        Agreement agreement = agreementBefore(text, form.start);
        if (agreement == Agreement::standalone) {
            agreement = agreementAfter(text, end);
        }
        return {rankingOrdinal(value, agreement), end};
    }
    if (!amount.suffix.empty()) {
        if (auto words = ordinal(value, amount.suffix, text, end)) {
            return {std::move(*words), end};
        }
    }
    // An ending that makes no ordinal of the value is left as written.
    std::string words;
    appendCardinal(words, value, Agreement::standalone);
    return {std::move(words), form.end};
}

Agreement RomanceNumberSpeller::agreementBefore(std::string_view, std::size_t) const {
    return Agreement::standalone;
}

const RomanceMeasureWords* RomanceNumberSpeller::namedMeasure(const Amount& amount) const {
    if (!amount.unitSymbol) {
        return nullptr;
    }
    const auto found = std::ranges::find(units_.measures, amount.unitSymbol->measure,
                                         &RomanceMeasureWords::measure);
    return found == units_.measures.end() ? nullptr : &*found;
}

std::size_t RomanceNumberSpeller::readingEnd(const Amount& amount, std::size_t formEnd) const {
    return namedMeasure(amount) == nullptr ? formEnd : formEnd + amount.unitSymbol->written.size();
}

void RomanceNumberSpeller::appendAmount(std::string& words, const Amount& amount,
                                        Agreement agreement) const {
    using namespace romance_reading;
    appendWords(words, signWords(amount.sign));
    // A currency the language has no words for reads as its bare amount.
    const auto currency = amount.currency ? std::ranges::find(words_.currencies, *amount.currency,
                                                              &RomanceCurrencyWords::currency)
                                          : words_.currencies.end();
    if (amount.scale) {
        appendScaled(words, amount, currency != words_.currencies.end() ? &*currency : nullptr,
                     agreement);
    } else if (currency != words_.currencies.end()) {
        appendMoney(words, amount.quantity, *currency);
    } else if (const RomanceMeasureWords* measure = namedMeasure(amount)) {
        appendMeasured(words, amount.quantity, *measure);
    } else if (amount.quantity.fraction) {
        appendFraction(words, amount.quantity, agreement);
    } else {
        appendQuantity(words, amount.quantity, agreement);
    }
    appendUnit(words, amount);
}

void RomanceNumberSpeller::appendQuantity(std::string& words, const Quantity& quantity,
                                          Agreement agreement) const {
    using namespace romance_reading;
    if (!quantity.whole.empty()) {
        // The whole before a decimal mark is said on its own: «uno coma cinco».
        appendWhole(words, quantity, quantity.decimals ? Agreement::standalone : agreement);
    }
    if (quantity.decimals) {
        appendWords(words, words_.decimalMark);
        appendDecimals(words, *quantity.decimals);
    }
}

// «uno y medio», «medio», «media taza», «un cuarto», «tres cuartos», «un quinceavo»; «un et
// demi», «un demi», «sept trentièmes»; «uno sobre ciento veinte» where no part has a name.
void RomanceNumberSpeller::appendFraction(std::string& words, const Quantity& quantity,
                                          Agreement agreement) const {
    using namespace romance_reading;
    const Fraction& fraction = *quantity.fraction;
    if (!quantity.whole.empty()) {
        appendWhole(words, quantity, wholeBeforeFraction(agreement));
        appendWords(words, words_.fractionAnd);
    }
    const auto part = std::ranges::find(words_.fractionParts, fraction.denominator,
                                        &RomanceFractionPart::denominator);
    if (part == words_.fractionParts.end()) {
        const bool many = fraction.numerator != 1;
        const bool feminine = agreement == Agreement::feminine;
        const std::string named = words_.partName(fraction.denominator, many, feminine);
        if (named.empty()) {
            appendInteger(words, std::to_string(fraction.numerator), Agreement::standalone);
            appendWords(words, words_.over);
            appendInteger(words, std::to_string(fraction.denominator), Agreement::standalone);
            return;
        }
        const bool agrees = feminine && named != words_.partName(fraction.denominator, many, false);
        appendInteger(words, std::to_string(fraction.numerator),
                      agrees ? Agreement::feminine : Agreement::masculine);
        appendWords(words, named);
        return;
    }
    if (fraction.numerator != 1) {
        appendInteger(words, std::to_string(fraction.numerator), Agreement::masculine);
        appendWords(words, part->many);
        return;
    }
    const bool feminine = agreement == Agreement::feminine && !part->oneFeminine.empty();
    const bool half = fraction.denominator == 2;
    if (!half || (quantity.whole.empty() && words_.halfAloneTakesOne)) {
        separate(words);
        appendCardinal(words, 1, half ? partOfWhole(agreement) : Agreement::masculine);
    }
    appendWords(words, feminine ? part->oneFeminine : part->one);
}

// A short decimal part reads its leading zeros, then the rest as one number said on its own
// («tres coma uno», «tres coma veintiuno»); a longer one reads digit by digit, as a listener
// follows it best.
void RomanceNumberSpeller::appendDecimals(std::string& words, std::string_view decimals) const {
    using namespace romance_reading;
    if (decimals.size() > 2) {
        appendCountedDigits(words, decimals);
        return;
    }
    std::size_t zeros = 0;
    for (; zeros < decimals.size() && decimals[zeros] == '0'; ++zeros) {
        appendWords(words, words_.countingDigits[0]);
    }
    if (zeros < decimals.size()) {
        separate(words);
        appendCardinal(words, *romanceNumberValue(decimals.substr(zeros)), Agreement::standalone);
    }
}

// The unit's name in number and gender, "de"/"d'" after a round million, and two decimals as
// the minor unit («3,20 €»: tres euros con veinte céntimos, trois euros vingt).
void RomanceNumberSpeller::appendMoney(std::string& words, const Quantity& quantity,
                                       const RomanceCurrencyWords& currency) const {
    using namespace romance_reading;
    const auto value =
        quantity.whole.empty() ? std::optional<std::int64_t>(0) : romanceNumberValue(quantity);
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
        const auto appendMinor = [&] {
            separate(words);
            appendCardinal(words, minor, Agreement::masculine);
            appendWords(words, minor == 1 ? currency.minorOne : currency.minorMany);
        };
        if (*value == 0 && minor > 0) {
            appendMinor();
            return;
        }
        separate(words);
        appendCardinal(words, *value, gender);
        appendWords(words, unitName(*value, false));
        if (minor > 0 && words_.minorUnitJoin.empty()) {
            separate(words);
            appendCardinal(words, minor, Agreement::masculine);
        } else if (minor > 0) {
            appendWords(words, words_.minorUnitJoin);
            appendMinor();
        }
        return;
    }
    if (quantity.fraction) {
        appendFraction(words, quantity, gender);
    } else {
        appendQuantity(words, quantity, hasFraction ? Agreement::masculine : gender);
    }
    appendWords(words, value ? unitName(*value, hasFraction) : currency.many);
}

// «tres millones de euros», «un millón de dólares», «ochenta y cinco mil dólares», «doscientas
// mil libras», «mil millones de euros»; «un virgule cinq million de livres». A scale the
// language has no word for (a myriad, "$1.2万") is the number it makes. A count of thousands
// with no currency agrees as a count of the noun after it does («las 500k visitas»: quinientas
// mil); a count of millions and more counts the scale's own noun.
void RomanceNumberSpeller::appendScaled(std::string& words, const Amount& amount,
                                        const RomanceCurrencyWords* currency,
                                        Agreement agreement) const {
    using namespace romance_reading;
    const Quantity& quantity = amount.quantity;
    const auto scale = std::ranges::find(units_.scales, *amount.scale, &RomanceScaleWords::scale);
    const Quantity multiplied = scaledQuantity(quantity, *amount.scale);
    if (scale == units_.scales.end()) {
        if (currency != nullptr) {
            appendMoney(words, multiplied, *currency);
        } else {
            appendQuantity(words, multiplied, Agreement::masculine);
        }
        return;
    }
    // Thousands of money are the money's own number: «cinq cent mille euros», «mil quinientos
    // dólares».
    if (*amount.scale == Scale::thousand && currency != nullptr && !multiplied.decimals &&
        romanceNumberValue(multiplied.whole)) {
        appendMoney(words, multiplied, *currency);
        return;
    }
    const auto value =
        quantity.whole.empty() ? std::optional<std::int64_t>(0) : romanceNumberValue(quantity);
    const bool fractional = quantity.decimals.has_value();
    if (value == 1 && !fractional) {
        appendWords(words, scale->single);
    } else {
        const bool countsNoun = *amount.scale == Scale::thousand && currency == nullptr &&
                                agreement == Agreement::feminine;
        appendQuantity(words, quantity, countsNoun ? Agreement::feminine : Agreement::masculine);
        const bool plural =
            !value || (words_.pluralFromTwo ? *value >= 2 : *value != 1 || fractional);
        appendWords(words, plural ? scale->many : scale->one);
    }
    if (currency != nullptr) {
        appendWords(words, scale->takesOf ? currency->ofMany : currency->many);
    }
}

// «cinco kilómetros», «un kilómetro», «veintiuna toneladas», «uno coma cinco litros»; a
// fraction below one in the singular, with "de" but after a half («medio kilo», «tres cuartos de
// hora», «un quart d'heure»).
void RomanceNumberSpeller::appendMeasured(std::string& words, const Quantity& quantity,
                                          const RomanceMeasureWords& measure) const {
    using namespace romance_reading;
    const Agreement agreement = measure.feminine ? Agreement::feminine : Agreement::masculine;
    const auto& fraction = quantity.fraction;
    if (quantity.whole.empty() && !quantity.decimals && fraction &&
        fraction->numerator < fraction->denominator) {
        appendFraction(words, quantity, agreement);
        if (fraction->denominator != 2 || fraction->numerator != 1) {
            separate(words);
            words += measure.elides ? units_.ofElided : units_.of;
            words += measure.elides ? "" : " ";
            words += measure.one;
        } else {
            appendWords(words, measure.one);
        }
        return;
    }
    if (fraction) {
        appendFraction(words, quantity, agreement);
    } else {
        appendQuantity(words, quantity, agreement);
    }
    const auto value =
        quantity.whole.empty() ? std::optional<std::int64_t>(0) : romanceNumberValue(quantity);
    const bool fractional = quantity.decimals.has_value() || fraction.has_value();
    const bool plural = !value || (words_.pluralFromTwo ? *value >= 2 : *value != 1 || fractional);
    appendWords(words, plural ? measure.many : measure.one);
}

void RomanceNumberSpeller::appendUnit(std::string& words, const Amount& amount) const {
    if (amount.unit == Unit::none) {
        return;
    }
    const Quantity& quantity = amount.quantity;
    const bool fractional = quantity.decimals.has_value() || quantity.fraction.has_value();
    const auto value =
        quantity.whole.empty() ? std::optional<std::int64_t>(0) : romanceNumberValue(quantity);
    const bool plural = !value || (words_.pluralFromTwo ? *value >= 2 : *value != 1 || fractional);
    appendUnit(words, amount.unit, plural);
}

void RomanceNumberSpeller::appendUnit(std::string& words, Unit unit, bool plural) const {
    using namespace romance_reading;
    if (unit == Unit::none) {
        return;
    }
    if (unit == Unit::percent) {
        appendWords(words, words_.percent);
        return;
    }
    appendWords(words, plural ? words_.degreeMany : words_.degreeOne);
    if (unit == Unit::degreesCelsius) {
        appendWords(words, words_.celsius);
    } else if (unit == Unit::degreesFahrenheit) {
        appendWords(words, words_.fahrenheit);
    }
}

// «x al cuadrado», «x al cubo», «diez elevado a seis», «diez elevado a menos diecinueve»; «x au
// carré», «dix puissance six», «dix puissance moins dix-neuf» (a raised plus adds nothing).
std::string RomanceNumberSpeller::powerWords(const Amount& power) const {
    const std::string& exponent = power.quantity.whole;
    const bool minus = power.sign == Sign::minus;
    if (!minus && exponent == "2") {
        return std::string(words_.squared);
    }
    if (!minus && exponent == "3") {
        return std::string(words_.cubed);
    }
    std::string words(words_.toThePower);
    if (minus) {
        romance_reading::appendWords(words, signWords(Sign::minus));
    }
    romance_reading::appendWords(words, standaloneNumber(exponent));
    return words;
}

// Both ends agree with the noun after the range: «veintiuna a treinta personas».
std::string RomanceNumberSpeller::rangeWords(const Range& range, const NumberForm& form,
                                             std::string_view text) const {
    using namespace romance_reading;
    const RomanceMeasureWords* measure = namedMeasure(range.to);
    const Agreement agreement = measure == nullptr  ? agreementAfter(text, form.end)
                                : measure->feminine ? Agreement::feminine
                                                    : Agreement::masculine;
    // A currency written before the first amount of a scaled range is said after the second:
    // «$5–10m», cinco a diez millones de dólares.
    Amount from = range.from;
    Amount to = range.to;
    if (to.scale && from.currency && !to.currency) {
        to.currency = std::exchange(from.currency, std::nullopt);
    }
    std::string words;
    appendAmount(words, from, wholeBeforeFraction(agreement));
    appendWords(words, rangeWord(form, text));
    appendAmount(words, to, agreement);
    return words;
}

// «tres-uno», «treinta, tres», «A trois cent trente, trois cents»: two numbers said apart, each
// as it reads alone where it stands, a model's number after its maker's name digit by digit where
// the language says it so («siete tres siete, ochocientos»), the hyphen kept between their words
// only where each is one word and the two are not heard as one number.
SpelledNumber RomanceNumberSpeller::apartWords(const Range& range, const NumberForm& form,
                                               std::string_view text) const {
    const ApartMark mark = *range.apart;
    const auto [first, second] = apartForms(range, form);
    SpelledNumber spelled =
        range.model && words_.modelNumberDigitByDigit
            ? SpelledNumber{countedDigits(range.from.quantity.whole), mark.start}
            : spellAmount(range.from, first, text);
    SpelledNumber last = spellAmount(range.to, second, text);
    const bool heardAsOne = heardAsOneNumber(range.from.quantity, range.to.quantity, words_.runOn);
    spelled.words += markMayStandBetween(spelled.words, last.words, heardAsOne)
                         ? text.substr(mark.start, mark.end - mark.start)
                         : std::string_view(", ");
    spelled.words += last.words;
    spelled.end = last.end;
    return spelled;
}

std::string_view RomanceNumberSpeller::rangeWord(const NumberForm& form,
                                                 std::string_view text) const {
    WordBefore before = wordBefore(text, form.start);
    if (std::ranges::find(words_.articlesAfterBetween, lowercaseWord(before.word)) !=
        words_.articlesAfterBetween.end()) {
        before = wordBefore(text, before.start);
    }
    return lowercaseWord(before.word) == words_.between ? words_.betweenAnd : words_.rangeTo;
}

// «dos a uno», «deux à un»: the counts as written, each said on its own; «deux pour trois», a
// ratio's terms.
std::string RomanceNumberSpeller::scoreWords(const Score& score) const {
    std::string words = standaloneNumber(score.first);
    romance_reading::appendWords(words, score.ratio ? words_.ratioTo : words_.scoreTo);
    romance_reading::appendWords(words, standaloneNumber(score.second));
    return words;
}

// «diez sobre veinte», «vingt-quatre heures sur vingt-quatre», «nueve de cada diez dentistas»,
// «neuf dentistes sur dix», «cuatro de veinte»: a share agrees with the noun of people after it.
SpelledNumber RomanceNumberSpeller::outOfWords(const OutOf& outOf, const NumberForm& form,
                                               std::string_view text) const {
    using namespace romance_reading;
    SpelledNumber spelled{.words = {}, .end = form.end};
    const Agreement agreement =
        outOf.use == OutOfUse::share ? agreementAfter(text, form.end) : Agreement::standalone;
    appendInteger(spelled.words, outOf.part, agreement);
    if (outOf.use == OutOfUse::rate) {
        const auto unit = std::ranges::find_if(
            words_.pairWords->outOf->rateUnits, [&](const RateUnit& candidate) {
                return lowercaseWord(outOf.unitLetters) == candidate.letters;
            });
        if (unit != words_.pairWords->outOf->rateUnits.end()) {
            appendWords(spelled.words, isOne(outOf.part) ? unit->one : unit->many);
        }
    }
    if (outOf.use == OutOfUse::share && words_.shareNamesNounFirst) {
        const WordAfterNumber noun = wordAfterNumber(text, form.end);
        appendWords(spelled.words, noun.word);
        spelled.end = noun.wordEnd();
    }
    appendWords(spelled.words, outOf.use == OutOfUse::share   ? words_.shareOf
                               : outOf.use == OutOfUse::place ? words_.placeOf
                                                              : words_.over);
    appendInteger(spelled.words, outOf.whole, agreement);
    return spelled;
}

// The first end as it reads on its own, then «a» or «à»: the second end is the next form. A
// range of clock times opens with «de» where no word before it does («de nueve a dieciocho»).
std::string RomanceNumberSpeller::rangeOpeningWords(const RangeOpening& opening,
                                                    const NumberForm& form,
                                                    std::string_view text) const {
    using namespace romance_reading;
    std::string words;
    if (opening.firstTime && std::ranges::find(words_.wordsOpeningRange,
                                               lowercaseWord(wordBefore(text, form.start).word)) ==
                                 words_.wordsOpeningRange.end()) {
        words = words_.rangeFrom;
    }
    appendWords(words,
                opening.firstTime
                    ? clockTime(*opening.firstTime)
                    : readNumbers(text.substr(form.start, opening.firstEnd - form.start), *this));
    appendWords(words, rangeWord(form, text));
    return words;
}

// The groups as written, parted by a pause; a country code is read as one number, and so is a
// service number where the language says it so; a word spelt on the dial as the word, and what
// follows a word said on from it («uno, ocho cero cero, call now»).
std::string RomanceNumberSpeller::telephoneWords(const Telephone& telephone) const {
    if (telephone.service && words_.serviceNumberWhole) {
        return standaloneNumber(telephone.groups.front());
    }
    std::string words;
    for (std::size_t index = 0; index < telephone.groups.size(); ++index) {
        if (!words.empty()) {
            words += followsDialWord(telephone, index) ? " " : ", ";
        }
        if (isDialWord(telephone.groups[index])) {
            words += dialWordAsSaid(telephone.groups[index]);
        } else if (index == 0 && telephone.international) {
            words += words_.plus;
            words += ' ';
            words += standaloneNumber(telephone.groups[index]);
        } else {
            words += telephoneGroup(telephone.groups[index]);
        }
    }
    return words;
}

// «versión uno punto dos punto tres», «veinticuatro siete», «doscientos cincuenta barra tres»
// and «cien barra siete mil doscientos veintisiete» (the second heard otherwise as one number with
// the first), a reference «quinientos doce barra tres», «cinq cent douze barre trois», a name's two
// numbers («siete once»).
std::string RomanceNumberSpeller::sequenceWords(const NumberSequence& sequence) const {
    using namespace romance_reading;
    if (sequence.networkAddress) {
        return networkAddressWords(sequence);
    }
    std::string words = sequence.versionMark ? std::string(words_.version) : std::string();
    for (std::size_t index = 0; index < sequence.parts.size(); ++index) {
        if (index > 0 && sequence.separator == '.') {
            appendWords(words, words_.point);
        }
        if (index > 0 && sequence.separator == '/') {
            if (heardAsOneNumber(sequence.parts[index - 1], sequence.parts[index], words_.runOn)) {
                appendWords(words, words_.slash);
            } else if (sequence.reference) {
                appendWords(words, words_.referenceSlash);
            }
        }
        appendWords(words, standaloneNumber(sequence.parts[index]));
    }
    appendUnit(words, sequence.unit, true);
    return words;
}

// «diez punto uno punto uno punto dos cinco cuatro»: a number of three digits digit by digit, a
// shorter one as the number it is.
std::string RomanceNumberSpeller::networkAddressWords(const NumberSequence& address) const {
    std::string words;
    for (const std::string& part : address.parts) {
        if (!words.empty()) {
            romance_reading::appendWords(words, words_.dot);
        }
        romance_reading::appendWords(
            words, part.size() == 3 ? countedDigits(part) : standaloneNumber(part));
    }
    return words;
}

// «uno más uno es igual a dos», «cinq fois six égale trente», «la raíz cuadrada de dieciséis»,
// «x mayor que cinco», «al menos dieciocho»: each number said on its own, with the unit it names
// or its symbol as written.
std::string RomanceNumberSpeller::expressionWords(const Expression& expression) const {
    using namespace romance_reading;
    const ArithmeticWords& arithmetic = wordsFor(*words_.arithmetic, expression);
    std::string words;
    for (const Operand& operand : expression.operands) {
        const ComparisonWords said =
            operand.operation ? operationWords(arithmetic, *operand.operation, expression.bound)
                              : ComparisonWords{};
        appendWords(words, said.before);
        if (operand.squareRoot) {
            appendWords(words, signWords(operand.signBeforeRoot));
            appendWords(words, arithmetic.squareRootOf);
        }
        if (const auto& number = operand.number) {
            const std::size_t numberStart = words.size();
            appendAmount(words, *number, Agreement::standalone);
            elideOfBeforeOne(words, numberStart);
            if (number->unitSymbol && namedMeasure(*number) == nullptr) {
                const std::string_view symbol = number->unitSymbol->written;
                appendWords(words, symbol.substr(symbol.starts_with(' ') ? 1 : 0));
            }
            if (operand.exponent) {
                appendWords(words, powerWords(*operand.exponent));
            }
        }
        appendWords(words, operand.letter);
        appendWords(words, said.after);
    }
    return words;
}

// «plus d'un», «moins d'une»: the language's «de» at the end of the words before the number
// `numberStart` opens, elided where the number is one and the language elides it.
void RomanceNumberSpeller::elideOfBeforeOne(std::string& words, std::size_t numberStart) const {
    const std::string_view of = units_.of;
    if (units_.ofElided == of) {
        return;
    }
    const std::string_view before = std::string_view(words).substr(0, numberStart);
    const std::string_view number = std::string_view(words).substr(numberStart);
    const bool one = number == " un" || number.starts_with(" un ") || number == " une" ||
                     number.starts_with(" une ");
    if (!one || !before.ends_with(of) ||
        (before.size() > of.size() && before[before.size() - of.size() - 1] != ' ')) {
        return;
    }
    words.replace(numberStart - of.size(), of.size() + 1, units_.ofElided);
}

void RomanceNumberSpeller::appendRate(SpelledNumber& spelled, const NumberForm& form,
                                      std::string_view text) const {
    const Rate* rate = rateOf(form);
    if (rate == nullptr || spelled.end > rate->slash) {
        return;
    }
    spelled.words += text.substr(spelled.end, rate->slash - spelled.end);
    romance_reading::appendWords(spelled.words,
                                 ratesMoney(form) ? rate->unit->withMoney : rate->unit->withCount);
    spelled.end = rate->end;
}

void RomanceNumberSpeller::appendInteger(std::string& words, std::string_view digits,
                                         Agreement agreement) const {
    if (const auto value = romanceNumberValue(digits)) {
        romance_reading::separate(words);
        appendCardinal(words, *value, agreement);
        return;
    }
    appendCountedDigits(words, digits);
}

void RomanceNumberSpeller::appendWhole(std::string& words, const Quantity& quantity,
                                       Agreement agreement) const {
    if (const auto value = romanceNumberValue(quantity)) {
        romance_reading::separate(words);
        appendCardinal(words, *value, agreement);
        return;
    }
    appendCountedDigits(words, quantity.whole);
}

std::string RomanceNumberSpeller::standaloneNumber(std::string_view digits) const {
    std::string words;
    if (digits.size() > 1 && digits.front() == '0') {
        appendCountedDigits(words, digits);
    } else {
        appendInteger(words, digits, Agreement::standalone);
    }
    return words;
}

std::string RomanceNumberSpeller::countedDigits(std::string_view digits) const {
    std::string words;
    appendCountedDigits(words, digits);
    return words;
}

void RomanceNumberSpeller::appendCountedDigits(std::string& words, std::string_view digits) const {
    // Room for the words, made once, whose pages are asked for at once: a long run is most of a
    // fresh reading.
    platform::system::supplyRoomForWriting(
        words, romance_reading::countedDigitsLength(words_.countingDigits, digits));
    for (const char digit : digits) {
        romance_reading::appendWords(words,
                                     words_.countingDigits[static_cast<std::size_t>(digit - '0')]);
    }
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
