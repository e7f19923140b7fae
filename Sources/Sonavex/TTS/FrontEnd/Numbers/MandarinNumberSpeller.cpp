#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"

#include <optional>
#include <string>
#include <utility>

#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinMeasureWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinUnitWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinYears.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaledQuantity.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ServiceNumbers.h"

// The helpers have a namespace of their own: every language's speller lives in this folder, whose
// sources are compiled together.
namespace sonavex::Numbers::mandarin {

namespace {

namespace hanzi = MandarinNumberWords;

// Where a number stands, as far as its two is concerned.
struct Place {
    // Whether it counts: not a rank after 第 and no part of a name or code ("A2", "COVID-2").
    bool counts = true;
    // The text right before the number as written ("2点2分": the minutes of a time).
    std::string_view before;
    // The text right after the number as written, past one blank ("2 个" counts 个).
    std::string_view after;
};

bool isBlank(char32_t scalar) {
    constexpr char32_t ideographicSpace = 0x3000;
    return isAmountBlank(scalar) || scalar == ideographicSpace;
}

Place placeOf(const NumberForm& form, std::string_view text) {
    std::optional<char32_t> before = characterBefore(text, form.start);
    if (before && isBlank(*before)) {
        before = characterBefore(text, previousStart(text, form.start));
    }
    const Character next = characterAt(text, form.end);
    return {.counts = !form.afterLetter && before != U'第',
            .before = text.substr(0, form.start),
            .after = text.substr(form.end + (isBlank(next.scalar) ? next.length : 0))};
}

// The name of the unit whose symbol follows the amount, none when it is left as written.
std::optional<std::string_view> measureWord(const Amount& amount) {
    return amount.unitSymbol ? MandarinUnitWords::unitWord(amount.unitSymbol->measure)
                             : std::nullopt;
}

// The word said after the number: its currency, its degrees or its unit.
std::string_view unitWord(const Amount& amount) {
    if (amount.currency) {
        return hanzi::currencyWord(*amount.currency);
    }
    return measureWord(amount).value_or(hanzi::degreeWord(amount.unit));
}

// The amount a scale's letters multiply, with its number written out ("$85k" 八万五千美元).
Amount unscaled(Amount amount) {
    if (amount.scale) {
        amount.quantity = scaledQuantity(amount.quantity, *amount.scale);
        amount.scale.reset();
    }
    return amount;
}

// Where the reading of a form whose last amount is this one ends: after the symbol of a unit it
// names.
std::size_t readingEnd(const Amount& amount, std::size_t formEnd) {
    return measureWord(amount) ? formEnd + amount.unitSymbol->written.size() : formEnd;
}

std::string_view signWord(const Amount& amount) {
    switch (amount.sign) {
        case Sign::none:
            return {};
        case Sign::minus:
            // A temperature below zero is 零下.
            return amount.unit == Unit::degreesCelsius || amount.unit == Unit::degreesFahrenheit
                       ? "零下"
                       : "负";
        case Sign::plus:
            return "正";
        case Sign::plusOrMinus:
            return "正负";
    }
    return {};
}

// A raised number after a letter or a digit is its power: 平方, 立方, or 次方 after the number.
std::string powerWords(std::string_view whole) {
    if (whole == "2") {
        return "的平方";
    }
    if (whole == "3") {
        return "的立方";
    }
    return "的" + hanzi::decimal(whole) + "次方";
}

// The number itself: the whole part and decimals as `decimal`, a fraction with the denominator
// first ("四分之三"), after the whole part with 又. The decimals' zeros at the end are said as
// written ("4.0" 四点零, "2.50" 二点五零), save in money and percentages (`dropsEndingZeros`:
// "$3.50" 三点五美元, "100.00%" 百分之一百).
std::string quantityWords(const Quantity& quantity, const Place& place, bool countsAsMeasure,
                          bool dropsEndingZeros) {
    std::string reading;
    if (!quantity.whole.empty() || !quantity.fraction) {
        const bool plainTwo = quantity.whole == "2" && !quantity.decimals && !quantity.fraction &&
                              quantity.style == NumeralStyle::plain;
        if (plainTwo && place.counts && countsAsMeasure) {
            reading = hanzi::liang;
        } else {
            std::string digits = quantity.whole.empty() ? "0" : quantity.whole;
            const bool saysDecimals = quantity.decimals && !dropsEndingZeros;
            if (quantity.decimals && dropsEndingZeros) {
                digits += "." + *quantity.decimals;
            }
            reading = hanzi::decimal(digits);
            if (place.counts) {
                reading = hanzi::withLeadingLiang(std::move(reading));
            }
            if (saysDecimals) {
                reading += "点" + hanzi::digitString(*quantity.decimals);
            }
        }
    }
    if (quantity.fraction) {
        if (!reading.empty()) {
            reading += "又";
        }
        reading += hanzi::cardinal(quantity.fraction->denominator) + std::string(hanzi::partsOf) +
                   hanzi::cardinal(quantity.fraction->numerator);
    }
    return reading;
}

// An amount's words up to its unit word: the sign, 百分之, the number.
std::string leadingWords(const Amount& amount, const Place& place) {
    // Every unit of measure counts, as a measure word does ("2km" 两公里, "2m²" 两平方米).
    const std::string_view unit = unitWord(amount);
    // Only a two may be said otherwise before a measure word: the long list is looked through
    // for no other number.
    const bool measured =
        amount.quantity.whole == "2" &&
        (measureWord(amount) ||
         (unit.empty() ? amount.unit == Unit::none &&
                             MandarinMeasureWords::startsWithMeasureWord(place.before, place.after)
                       : MandarinMeasureWords::startsWithMeasureWord({}, unit)));
    std::string reading(signWord(amount));
    if (amount.unit == Unit::percent) {
        reading += "百分之";
    }
    return reading + quantityWords(amount.quantity, place, measured,
                                   amount.currency || amount.unit == Unit::percent);
}

// A year digit by digit, with its month and day where they are written: 二零二四年五月一日.
std::string dateWords(std::string_view yearDigits, std::optional<int> month,
                      std::optional<int> day) {
    std::string reading = hanzi::digitString(yearDigits) + "年";
    if (month) {
        reading += hanzi::cardinal(*month) + "月";
    }
    if (day) {
        reading += hanzi::cardinal(*day) + "日";
    }
    return reading;
}

// A whole number as written, with nothing around it: no sign, currency, unit, grouping, decimals
// or fraction, and none drawn as a look-alike.
bool isPlainWhole(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return amount.sign == Sign::none && !amount.currency && amount.unit == Unit::none &&
           !quantity.whole.empty() && !quantity.grouped && !quantity.decimals &&
           !quantity.fraction && quantity.style == NumeralStyle::plain;
}

SpelledNumber amountWords(const Amount& amount, const NumberForm& form, std::string_view text) {
    // Only an amount with a scale's letters is copied to write its number out.
    if (amount.scale) {
        return amountWords(unscaled(amount), form, text);
    }
    if (amount.markedDate) {
        // "2024年5月1号": the year with the month and day the scanner found after it.
        const MarkedDate& date = *amount.markedDate;
        return {dateWords(amount.quantity.whole, date.month, date.day),
                form.end + date.written.size()};
    }
    if (amount.twoDigitYear) {
        // "98年" 九八年, "90后" 九零后, "'09" 零九: a year's digits, as a code's; the mark after
        // it stays as written.
        return {hanzi::digitString(amount.quantity.whole), form.end};
    }
    const Place place = placeOf(form, text);
    if (amount.elidedCentury) {
        // "'80s": the decade, its "s" read with it.
        return {hanzi::cardinal(std::stoll(amount.quantity.whole)) + "年代",
                form.end + amount.suffix.size()};
    }
    if (amount.power) {
        return {powerWords(amount.quantity.whole), form.end};
    }
    if (amount.code) {
        return {std::string(signWord(amount)) + hanzi::digitString(amount.quantity.whole),
                form.end};
    }
    if (const std::string& whole = amount.quantity.whole;
        isZeroLed(amount) && whole.size() == 2 && whole[1] != '0' &&
        MandarinMeasureWords::namesMinutes(place.before, place.after)) {
        // A time's minutes keep their zero, as a clock time says them ("10点02分" 十点零二分).
        return {"零" + hanzi::digitString(whole.substr(1)), form.end};
    }
    return {leadingWords(amount, place) + std::string(unitWord(amount)),
            readingEnd(amount, form.end)};
}

// A currency, percent or degrees written at one end of a range stands for both: "$5–10" is
// 五到十美元, "5–10%" 百分之五到百分之十.
std::string rangeWords(Range range, const Place& place) {
    // A scale written after the second amount multiplies both: "$5–10m" 五百万到一千万美元.
    if (!range.from.scale) {
        range.from.scale = range.to.scale;
    }
    range.from = unscaled(range.from);
    range.to = unscaled(range.to);
    const auto sharesNothing = [](const Amount& amount) {
        return !amount.currency && amount.unit == Unit::none && !measureWord(amount);
    };
    if (sharesNothing(range.from)) {
        range.from.currency = range.to.currency;
        range.from.unit = range.to.unit;
        range.from.unitSymbol = range.to.unitSymbol;
    } else if (sharesNothing(range.to)) {
        range.to.currency = range.from.currency;
        range.to.unit = range.from.unit;
    }
    const std::string_view fromUnit = unitWord(range.from);
    const std::string_view toUnit = unitWord(range.to);
    std::string reading = leadingWords(range.from, place);
    if (fromUnit != toUnit) {
        reading += fromUnit;
    }
    return reading + std::string(hanzi::rangeTo) + leadingWords(range.to, place) +
           std::string(toUnit);
}

// A span of years before 年, both years digit by digit with the month and day written after the
// second: "2021-2025年" 二零二一到二零二五年, "1990-95年" 一九九零到九五年.
std::optional<SpelledNumber> yearSpanWords(const Range& range, const NumberForm& form) {
    const std::string& from = range.from.quantity.whole;
    const std::string& to = range.to.quantity.whole;
    if (!isPlainWhole(range.from) || !isPlainWhole(range.to) || from.size() != 4 ||
        (to.size() != 4 && to.size() != 2)) {
        return std::nullopt;
    }
    if (const auto& date = range.to.markedDate) {
        return SpelledNumber{hanzi::digitString(from) + std::string(hanzi::rangeTo) +
                                 dateWords(to, date->month, date->day),
                             form.end + date->written.size()};
    }
    if (!range.to.twoDigitYear) {
        return std::nullopt;
    }
    // The 年 the scanner found after the span is read with it, as a marked date's marks are.
    constexpr std::string_view yearMark = "年";
    return SpelledNumber{
        hanzi::digitString(from) + std::string(hanzi::rangeTo) + dateWords(to, {}, {}),
        form.end + yearMark.size()};
}

// 九点, 十点零五分, 十点三十分, 十二点三十分四十五秒; 上午 or 下午 before it.
std::string clockWords(const ClockTime& time) {
    std::string reading = time.meridiem == Meridiem::am   ? "上午"
                          : time.meridiem == Meridiem::pm ? "下午"
                                                          : "";
    reading += time.hours == 2 ? std::string(hanzi::liang) : hanzi::cardinal(time.hours);
    reading += "点";
    if (time.minutes > 0 || time.seconds) {
        if (time.minutes > 0 && time.minutes < 10) {
            reading += "零";
        }
        reading += hanzi::cardinal(time.minutes) + "分";
    }
    if (time.seconds) {
        reading += hanzi::cardinal(*time.seconds) + "秒";
    }
    return reading;
}

std::string telephoneWords(const Telephone& telephone) {
    std::string reading = telephone.international ? "加" : "";
    for (std::size_t index = 0; index < telephone.groups.size(); ++index) {
        if (index > 0) {
            reading += ' ';
        }
        reading += hanzi::telephoneDigits(telephone.groups[index]);
    }
    return reading;
}

// Each part a cardinal, or digit by digit when it starts with 0 ("01" 零一); a name's two
// numbers with nothing between them ("7-11" 七十一).
std::string sequenceWords(const NumberSequence& sequence) {
    std::string reading = sequence.unit == Unit::percent ? "百分之" : "";
    reading += sequence.versionMark ? "版本" : "";
    const std::string_view separator = sequence.separator == U'/'   ? "杠"
                                       : sequence.separator == U'-' ? ""
                                                                    : "点";
    for (std::size_t index = 0; index < sequence.parts.size(); ++index) {
        const std::string& part = sequence.parts[index];
        if (sequence.separator == middleDot) {
            // A day's or an event's name, each digit said and the dots not ("3·15" 三一五).
            reading += hanzi::digitString(part);
            continue;
        }
        if (index > 0) {
            reading += separator;
        }
        reading += part.size() > 1 && part.front() == '0' ? hanzi::digitString(part)
                                                          : hanzi::decimal(part);
    }
    return reading + std::string(hanzi::degreeWord(sequence.unit));
}

// 二比三, 九十八比一百零二: the counts as written, whichever is larger; a ratio's terms alike.
std::string scoreWords(const Score& score) {
    return hanzi::decimal(score.first) + std::string(hanzi::scoreTo) + hanzi::decimal(score.second);
}

// 十分之九: the part out of the whole, said as the whole's share.
std::string outOfWords(const OutOf& outOf) {
    return hanzi::decimal(outOf.whole) + std::string(hanzi::partsOf) + hanzi::decimal(outOf.part);
}

}  // namespace

}  // namespace sonavex::Numbers::mandarin

namespace sonavex::Numbers {

NumberWriting MandarinNumberSpeller::writing() const {
    return {.decimalMark = DecimalMark::point,
            .dateOrder = DateOrder::dayFirst,
            .pairWords = &mandarinPairWords,
            .serviceNumbers = ServiceNumbers::mandarin,
            .codeWords = &mandarinCodeWords(),
            .namesTwoDigitYear = &MandarinYears::namesYear};
}

bool MandarinNumberSpeller::partsWordsFromLetters() const {
    return false;
}

SpelledNumber MandarinNumberSpeller::spell(const NumberForm& form, std::string_view text) const {
    if (const auto* amount = std::get_if<Amount>(&form.value)) {
        return mandarin::amountWords(*amount, form, text);
    }
    if (const auto* range = std::get_if<Range>(&form.value)) {
        if (auto years = mandarin::yearSpanWords(*range, form)) {
            return std::move(*years);
        }
        return {mandarin::rangeWords(*range, mandarin::placeOf(form, text)),
                mandarin::readingEnd(range->to, form.end)};
    }
    if (const auto* opening = std::get_if<RangeOpening>(&form.value)) {
        // The first end as it reads on its own: the second is the next form.
        return {readNumbers(text.substr(form.start, opening->firstEnd - form.start), *this) +
                    std::string(MandarinNumberWords::rangeTo),
                form.end};
    }
    if (const auto* time = std::get_if<ClockTime>(&form.value)) {
        return {mandarin::clockWords(*time), form.end};
    }
    if (const auto* date = std::get_if<Date>(&form.value)) {
        return {mandarin::dateWords(date->yearDigits, date->month, date->day), form.end};
    }
    if (const auto* telephone = std::get_if<Telephone>(&form.value)) {
        return {mandarin::telephoneWords(*telephone), form.end};
    }
    if (const auto* score = std::get_if<Score>(&form.value)) {
        return {mandarin::scoreWords(*score), form.end};
    }
    if (const auto* outOf = std::get_if<OutOf>(&form.value)) {
        return {mandarin::outOfWords(*outOf), form.end};
    }
    return {mandarin::sequenceWords(std::get<NumberSequence>(form.value)), form.end};
}

const MandarinNumberSpeller& mandarinNumberSpeller() {
    static const MandarinNumberSpeller speller;
    return speller;
}

}  // namespace sonavex::Numbers
