#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"

#include <optional>
#include <string>
#include <utility>

#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DayNameWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DialWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinMeasureWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinUnitWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinYears.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MonthWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaledQuantity.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ServiceNumbers.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressSpelling.h"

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

// The amount a scale multiplies, with its number written out ("$85k" 八万五千美元, "$3千万"
// 三千万美元).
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

// The sign's word before a number with the unit: 负, 正, 正负; a temperature below zero is 零下.
std::string_view signWord(Sign sign, Unit unit) {
    switch (sign) {
        case Sign::none:
            return {};
        case Sign::minus:
            return unit == Unit::degreesCelsius || unit == Unit::degreesFahrenheit ? "零下" : "负";
        case Sign::plus:
            return "正";
        case Sign::plusOrMinus:
            return "正负";
    }
    return {};
}

std::string_view signWord(const Amount& amount) {
    return signWord(amount.sign, amount.unit);
}

// A raised number after a letter or a digit is its power: 平方, 立方, or 次方 after the number,
// with 负 before a negative one (的负十九次方; a raised plus adds nothing).
std::string powerWords(const Amount& power) {
    const std::string& whole = power.quantity.whole;
    if (power.sign == Sign::minus) {
        return "的负" + hanzi::decimal(whole) + "次方";
    }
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
            // The digits are copied only to have the decimals put after them: a long number is
            // read where it stands.
            std::string withDecimals;
            std::string_view digits =
                quantity.whole.empty() ? std::string_view("0") : std::string_view(quantity.whole);
            const bool saysDecimals = quantity.decimals && !dropsEndingZeros;
            if (quantity.decimals && dropsEndingZeros) {
                withDecimals = std::string(digits) + "." + *quantity.decimals;
                digits = withDecimals;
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

// 二零二四年五月六日; a day and a month 十一月十五日, a year and a month 二零二一年五月.
std::string dateWords(const Date& date) {
    switch (date.parts) {
        case DateParts::monthAndDay:
            return hanzi::cardinal(date.month) + "月" + hanzi::cardinal(date.day) + "日";
        case DateParts::yearAndMonth:
            return dateWords(date.yearDigits, date.month, std::nullopt);
        case DateParts::yearMonthDay:
            break;
    }
    return dateWords(date.yearDigits, date.month, date.day);
}

SpelledNumber amountWords(const Amount& amount, const NumberForm& form, std::string_view text) {
    // Only an amount with a scale is copied, to write its number out or to say its myriad after
    // the number as written ("$1.2万" 一点二万美元).
    if (amount.scale) {
        if (const auto myriad = hanzi::myriadWord(*amount.scale)) {
            Amount counted = amount;
            counted.scale.reset();
            // The number is said before the myriad as before 万 written ("2w" 两万).
            Place place = placeOf(form, text);
            place.after = *myriad;
            return {leadingWords(counted, place) + std::string(*myriad) +
                        std::string(unitWord(counted)),
                    form.end};
        }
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
        return {powerWords(amount), form.end};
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

// Whether the words are one Hanzi, one syllable: Hanzi numerals run on into the next number's
// however many they are, and a hyphen, which no syllable says, parts only two of one each.
bool isOneSyllable(std::string_view words) {
    return !words.empty() && characterAt(words, 0).length == words.size();
}

// Two numbers said apart ("五-三", "四十，三", "三百三十，三百"): each as it reads alone where it
// stands, the hyphen kept between them only where each is one syllable and the two are not heard
// as one number.
SpelledNumber apartWords(const Range& range, const NumberForm& form, std::string_view text) {
    const ApartMark mark = *range.apart;
    const auto [first, second] = apartForms(range, form);
    SpelledNumber spelled = amountWords(range.from, first, text);
    SpelledNumber last = amountWords(range.to, second, text);
    const bool heardAsOne = heardAsOneNumber(range.from.quantity, range.to.quantity, hanzi::runOn);
    spelled.words += !heardAsOne && isOneSyllable(spelled.words) && isOneSyllable(last.words)
                         ? text.substr(mark.start, mark.end - mark.start)
                         : hanzi::apartPause;
    spelled.words += last.words;
    spelled.end = last.end;
    return spelled;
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

// A count of hours, minutes and seconds, each with its measure word, two counted as 两:
// 两小时三十分钟, 十二小时两分钟, 四十五分钟, 一小时三十分钟十秒; each of none left out.
std::string hoursAndMinutesWords(const ClockTime& span) {
    const auto counted = [](int value) {
        return value == 2 ? std::string(hanzi::liang) : hanzi::cardinal(value);
    };
    const int seconds = span.seconds.value_or(0);
    std::string reading =
        span.hours > 0 || (span.minutes == 0 && seconds == 0) ? counted(span.hours) + "小时" : "";
    if (span.minutes > 0) {
        reading += counted(span.minutes) + "分钟";
    }
    if (seconds > 0) {
        reading += counted(seconds) + "秒";
    }
    return reading;
}

// 九点, 十点零五分, 十点三十分, 十二点三十分四十五秒; 上午 or 下午 before it; a span of hours and
// minutes as hoursAndMinutesWords says it.
std::string clockWords(const ClockTime& time) {
    if (time.span) {
        return hoursAndMinutesWords(time);
    }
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

// The groups digit by digit with 幺 for one, a blank between them; a word spelt on the dial as
// the word ("幺 八零零 call now").
std::string telephoneWords(const Telephone& telephone) {
    std::string reading = telephone.international ? "加" : "";
    for (std::size_t index = 0; index < telephone.groups.size(); ++index) {
        const std::string& group = telephone.groups[index];
        if (index > 0) {
            reading += ' ';
        }
        reading += isDialWord(group) ? dialWordAsSaid(group) : hanzi::telephoneDigits(group);
    }
    return reading;
}

// 十点一点一点二五四, 一九二点一六八点零点一: a number of three digits digit by digit, a shorter
// one as the number it is.
std::string networkAddressWords(const NumberSequence& address) {
    std::string reading;
    for (const std::string& part : address.parts) {
        reading += reading.empty() ? "" : std::string(hanzi::dot);
        reading += part.size() == 3 ? hanzi::digitString(part) : hanzi::decimal(part);
    }
    return reading;
}

// Each part a cardinal, or digit by digit when it starts with 0 ("01" 零一); a name's two
// numbers with nothing between them ("7-11" 七十一).
std::string sequenceWords(const NumberSequence& sequence) {
    if (sequence.networkAddress) {
        return networkAddressWords(sequence);
    }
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

// 二加二等于四, 五乘六等于三十, 根号十六, 负根号三, 大于五: each number as an amount is read, its
// unit named or its symbol as written.
std::string expressionWords(const Expression& expression, std::string_view text) {
    std::string reading;
    // The words of a chain of comparisons, looked for once for all its signs.
    const ArithmeticWords& arithmetic = wordsFor(mandarinArithmeticWords, expression);
    for (const Operand& operand : expression.operands) {
        const ComparisonWords words =
            operand.operation ? operationWords(arithmetic, *operand.operation, expression.bound)
                              : ComparisonWords{};
        reading += words.before;
        if (operand.squareRoot) {
            reading += signWord(operand.signBeforeRoot, Unit::none);
            reading += mandarinArithmeticWords.squareRootOf;
        }
        if (const auto& number = operand.number) {
            const NumberForm term{.start = operand.start, .end = operand.end, .value = *number};
            reading += amountWords(*number, term, text).words;
            if (number->unitSymbol && !measureWord(*number)) {
                const std::string_view symbol = number->unitSymbol->written;
                reading += symbol.substr(symbol.starts_with(' ') ? 1 : 0);
            }
            if (operand.exponent) {
                reading += powerWords(*operand.exponent);
            }
        }
        reading += operand.letter;
        reading += words.after;
    }
    return reading;
}

// The noun counted before a rate's slash as written, then 每 and the unit ("8元/斤" 八元每斤).
void readRate(SpelledNumber& spelled, const NumberForm& form, std::string_view text) {
    const Rate* rate = rateOf(form);
    if (rate == nullptr || spelled.end > rate->slash) {
        return;
    }
    spelled.words += text.substr(spelled.end, rate->slash - spelled.end);
    spelled.words += rate->unit->withCount;
    spelled.end = rate->end;
}

}  // namespace

}  // namespace sonavex::Numbers::mandarin

namespace sonavex::Numbers {

namespace {

bool countedByMeasureWord(std::string_view after) {
    return MandarinMeasureWords::startsWithMeasureWord({}, after);
}

}  // namespace

NumberWriting MandarinNumberSpeller::writing() const {
    return {.decimalMark = DecimalMark::point,
            .dateOrder = DateOrder::dayFirst,
            .pairWords = &mandarinPairWords,
            .scaleWords = &mandarinScaleWords,
            .serviceNumbers = ServiceNumbers::mandarin,
            .codeWords = &mandarinCodeWords(),
            .monthWords = &englishMonthWords(),
            .dayNames = &mandarinDayNameWords,
            .namesTwoDigitYear = &MandarinYears::namesYear,
            .rateWords = &mandarinRateWords,
            .countedBy = &countedByMeasureWord};
}

bool MandarinNumberSpeller::partsWordsFromLetters() const {
    return false;
}

std::string_view MandarinNumberSpeller::pauseBetween(const Amount& first,
                                                     const Amount& second) const {
    return heardAsOneNumber(first, second, MandarinNumberWords::runOn)
               ? std::string_view(MandarinNumberWords::apartPause)
               : std::string_view();
}

SpelledNumber MandarinNumberSpeller::spell(const NumberForm& form, std::string_view text) const {
    // A heart holds no number: nothing is said for it ("I <3 you").
    if (std::holds_alternative<Heart>(form.value)) {
        return {{}, form.end};
    }
    if (const auto* amount = std::get_if<Amount>(&form.value)) {
        SpelledNumber spelled = mandarin::amountWords(*amount, form, text);
        mandarin::readRate(spelled, form, text);
        return spelled;
    }
    if (const auto* range = std::get_if<Range>(&form.value)) {
        if (auto years = range->apart ? std::nullopt : mandarin::yearSpanWords(*range, form)) {
            return std::move(*years);
        }
        SpelledNumber spelled =
            range->apart
                ? mandarin::apartWords(*range, form, text)
                : SpelledNumber{mandarin::rangeWords(*range, mandarin::placeOf(form, text)),
                                mandarin::readingEnd(range->to, form.end)};
        mandarin::readRate(spelled, form, text);
        return spelled;
    }
    if (const auto* expression = std::get_if<Expression>(&form.value)) {
        return {mandarin::expressionWords(*expression, text), form.end};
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
        return {mandarin::dateWords(*date), form.end};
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
    if (const auto* zone = std::get_if<ZoneOffset>(&form.value)) {
        // 加八, 减五, 加五小时三十分: the hours added to or taken from universal time.
        const std::string_view sign = zone->sign == Sign::minus ? mandarinArithmeticWords.minus
                                                                : mandarinArithmeticWords.plus;
        std::string reading = std::string(sign) + MandarinNumberWords::cardinal(zone->hours);
        if (zone->minutes > 0) {
            reading += "小时" + MandarinNumberWords::cardinal(zone->minutes) + "分";
        }
        return {std::move(reading), form.end};
    }
    if (const auto* address = std::get_if<WebAddress>(&form.value)) {
        return {webAddressWords(*address, mandarinWebAddressWords,
                                &MandarinNumberWords::telephoneDigits),
                form.end};
    }
    if (std::holds_alternative<DayRange>(form.value) ||
        std::holds_alternative<BracketedWeekday>(form.value)) {
        // No Chinese writing names days so: the span, or the brackets, stay as written.
        return {std::string(text.substr(form.start, form.end - form.start)), form.end};
    }
    return {mandarin::sequenceWords(std::get<NumberSequence>(form.value)), form.end};
}

const MandarinNumberSpeller& mandarinNumberSpeller() {
    static const MandarinNumberSpeller speller;
    return speller;
}

}  // namespace sonavex::Numbers
