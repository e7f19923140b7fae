#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DialWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseCounters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseDayCounts.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseEras.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseRates.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseUnitWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MonthWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaledQuantity.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ServiceNumbers.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressSpelling.h"

namespace sonavex::Numbers {

namespace {

using JapaneseNumberWords::counted;
using JapaneseNumberWords::digitByDigit;
using JapaneseNumberWords::hiragana;
using JapaneseNumberWords::withCounter;

std::string joined(const std::vector<std::string>& parts, std::string_view separator,
                   std::string (*read)(std::string_view)) {
    std::string words;
    for (const std::string& part : parts) {
        words += (words.empty() ? "" : std::string(separator)) + read(part);
    }
    return words;
}

std::string_view signWord(Sign sign) {
    switch (sign) {
        case Sign::none:
            return "";
        case Sign::minus:
            return "マイナス";
        case Sign::plus:
            return "プラス";
        case Sign::plusOrMinus:
            return "プラスマイナス";
    }
    return "";
}

// A raised number after a letter or a digit is its power, the number the one before it is raised
// to, with マイナス before a negative one: のにじょう, のマイナスじゅうきゅうじょう (a raised plus
// adds nothing).
std::string powerWords(const Amount& power) {
    return "の" + std::string(signWord(power.sign == Sign::minus ? Sign::minus : Sign::none)) +
           hiragana(power.quantity.whole) + "じょう";
}

// The currencies' names in katakana, the dollars of the countries written with letters before
// "$" named as Japanese names them (べいドル, ごうドル, ホンコンドル).
constexpr auto currencyWords = std::to_array<std::pair<Currency, std::string_view>>({
    {Currency::dollar, "ドル"},
    {Currency::euro, "ユーロ"},
    {Currency::pound, "ポンド"},
    {Currency::yen, "えん"},
    {Currency::cent, "セント"},
    {Currency::rupee, "ルピー"},
    {Currency::won, "ウォン"},
    {Currency::colon, "コロン"},
    {Currency::naira, "ナイラ"},
    {Currency::shekel, "シェケル"},
    {Currency::dong, "ドン"},
    {Currency::kip, "キープ"},
    {Currency::tugrik, "トゥグルグ"},
    {Currency::philippinePeso, "フィリピンペソ"},
    {Currency::guarani, "グアラニー"},
    {Currency::hryvnia, "フリヴニャ"},
    {Currency::cedi, "セディ"},
    {Currency::tenge, "テンゲ"},
    {Currency::turkishLira, "トルコリラ"},
    {Currency::manat, "マナト"},
    {Currency::ruble, "ルーブル"},
    {Currency::lari, "ラリ"},
    {Currency::bitcoin, "ビットコイン"},
    {Currency::som, "ソム"},
    {Currency::usDollar, "べいドル"},
    {Currency::australianDollar, "ごうドル"},
    {Currency::canadianDollar, "カナダドル"},
    {Currency::newZealandDollar, "ニュージーランドドル"},
    {Currency::hongKongDollar, "ホンコンドル"},
    {Currency::singaporeDollar, "シンガポールドル"},
    {Currency::taiwanDollar, "たいわんドル"},
    {Currency::mexicanPeso, "メキシコペソ"},
    {Currency::brazilianReal, "レアル"},
    {Currency::zloty, "ズウォティ"},
    {Currency::baht, "バーツ"},
});

std::string_view currencyWord(Currency currency) {
    const auto* found =
        std::ranges::find(currencyWords, currency, &std::pair<Currency, std::string_view>::first);
    return found == currencyWords.end() ? std::string_view() : found->second;
}

// The whole number, then てん and the decimals one by one, or と and a fraction.
std::string quantityWords(const Quantity& quantity) {
    std::string words = hiragana(quantity.whole);
    if (quantity.decimals) {
        words += (words.empty() ? hiragana("0") : "") + "てん" + digitByDigit(*quantity.decimals);
    }
    if (const auto& fraction = quantity.fraction) {
        words += (words.empty() ? "" : "と") + hiragana(std::to_string(fraction->denominator)) +
                 std::string(JapaneseNumberWords::partsOf) +
                 hiragana(std::to_string(fraction->numerator));
    }
    return words;
}

// The word a unit adds after the number: パーセント, or ど for degrees (Fahrenheit also puts
// かし before the number).
std::string_view unitWord(Unit unit) {
    switch (unit) {
        case Unit::none:
            return {};
        case Unit::percent:
            return "パーセント";
        case Unit::degree:
        case Unit::degreesCelsius:
        case Unit::degreesFahrenheit:
            return "ど";
    }
    return {};
}

// Where a reading ends in the text, and its words.
struct Reading {
    std::string words;
    std::size_t end = 0;
};

// Appends the words to the reading, taking their buffer where they are the longer and their room
// holds the reading before them too: a long number's words are moved once in their own room
// rather than copied into a second buffer as large.
void appendTaking(std::string& reading, std::string&& words) {
    if (words.size() > reading.size() && words.capacity() - words.size() >= reading.size()) {
        words.insert(0, reading);
        reading = std::move(words);
        return;
    }
    reading += words;
}

// 1日 counting a day rather than naming the first ("1日3回" いちにち), as the scanner found
// (Amount::countsOneDay), with the word after it that reads otherwise after the count ("1日中"
// いちにちじゅう); none where it names the first. `whole` is the count's digits, none for a
// number that is no count.
std::optional<Reading> dayCountWords(std::string_view whole, bool countsOneDay,
                                     const JapaneseCounterMatch& counter, std::string_view text,
                                     std::size_t end) {
    static const JapaneseCounter* const day = japaneseCounter("日");
    if (!countsOneDay || counter.counter != day || whole != "1") {
        return std::nullopt;
    }
    Reading reading{withCounter(hiragana(whole), *day), end + counter.length};
    if (const auto word = japaneseWordAfterDayCount(text.substr(reading.end))) {
        reading.words += word->reading;
        reading.end += word->length;
    }
    return reading;
}

// The counter after a number, 分 read as a rate's hundredths where the scanner found the number
// counting them (Amount::countsRateHundredths: "3割2分" にぶ).
JapaneseCounterMatch counterAfter(const Amount& amount, std::string_view afterNumber) {
    static const JapaneseCounter* const minutes = japaneseCounter("分");
    JapaneseCounterMatch counter = japaneseCounterAfterNumber(afterNumber);
    if (amount.countsRateHundredths && counter.counter == minutes) {
        counter.counter = &japaneseRateHundredths();
    }
    return counter;
}

// A number with no sign of a unit or a currency of its own, the large unit and the counter
// written after it read with it ("2000万人" にせんまんにん, "1.5本" いちてんごほん, "5 人" ごにん):
// a count with its counter's sound changes, any other number with the change its last word makes.
Reading plainNumberWords(const Amount& amount, std::string_view text, std::size_t end) {
    const Quantity& quantity = amount.quantity;
    // The digits are copied only to be multiplied by a large unit: a long number is read where
    // it stands.
    std::string multiplied;
    std::string_view whole = quantity.whole;
    std::string_view largeUnitWord;
    const bool count = !whole.empty() && !quantity.decimals && !quantity.fraction;
    // A number its writer grouped, or wrote a large unit after, counts however long it is
    // ("12,345,678,901,234,567円", "1京"): read past 兆 in 京 and 垓.
    bool counts = quantity.grouped;
    if (const JapaneseLargeUnit* unit = japaneseLargeUnitAtStartOf(text.substr(end));
        unit != nullptr && !whole.empty()) {
        if (count) {
            multiplied = std::string(whole).append(unit->zeros, '0');
            whole = multiplied;
            counts = true;
        } else {
            largeUnitWord = unit->reading;
        }
        end += unit->written.size();
    }
    const JapaneseCounterMatch counter = counterAfter(amount, text.substr(end));
    if (counter.counter == nullptr) {
        return {count
                    ? (counts ? JapaneseNumberWords::hiraganaInLargeUnits(whole) : hiragana(whole))
                    : quantityWords(quantity) + std::string(largeUnitWord),
                end};
    }
    if (auto days = dayCountWords(count ? whole : std::string_view(), amount.countsOneDay, counter,
                                  text, end)) {
        return std::move(*days);
    }
    std::string words =
        count ? counted(whole, *counter.counter)
              : withCounter(quantityWords(quantity) + std::string(largeUnitWord), *counter.counter);
    return {std::move(words), end + counter.length};
}

// The words of an amount that ends at `end`, and where they end: past the large unit and the
// counter after it, read with it.
Reading amountWords(const Amount& amount, std::string_view text, std::size_t end) {
    if (const auto& date = amount.markedDate;
        date && date->month && date->written.find("月") == std::string_view::npos) {
        // "2020年08": a month's digits after the year's 年 with no 月 of their own are the month,
        // which the counter after the digits cannot tell.
        return {counted(amount.quantity.whole, *japaneseCounter("年")) +
                    counted(std::to_string(*date->month), *japaneseCounter("月")),
                end + date->written.size()};
    }
    // Japanese counts in myriads: まん, おく and ちょう.
    const bool myriad = amount.scale && zerosOf(*amount.scale) % 4 == 0;
    if (const JapaneseLargeUnit* unit =
            myriad ? japaneseLargeUnitOfZeros(zerosOf(*amount.scale)) : nullptr;
        unit != nullptr && amount.quantity.decimals && !amount.quantity.fraction) {
        // A number with decimals, then the myriad written or meant after it ("$1.2万"
        // いちてんにまんドル, "$1.5tn" いちてんごちょうドル).
        Reading reading{.words = std::string(signWord(amount.sign)) +
                                 quantityWords(amount.quantity) + std::string(unit->reading),
                        .end = end};
        if (amount.currency) {
            reading.words += currencyWord(*amount.currency);
        }
        return reading;
    }
    if (amount.scale) {
        // A scale multiplies the number, counted in まん and おく with their sound changes
        // ("$85k" はちまんごせんドル, "$3千" さんぜんドル). Only such an amount is copied to be
        // written out.
        Amount scaled = amount;
        scaled.quantity = scaledQuantity(amount.quantity, *amount.scale);
        scaled.scale.reset();
        return amountWords(scaled, text, end);
    }
    const Quantity& quantity = amount.quantity;
    Reading reading{.words = amount.unit == Unit::degreesFahrenheit ? "かし" : "", .end = end};
    std::string& words = reading.words;
    words += signWord(amount.sign);
    if (amount.elidedCentury) {
        words += hiragana(quantity.whole) + "ねんだい";
        reading.end += amount.suffix.size();
        return reading;
    }
    if (amount.power) {
        words = powerWords(amount);
        return reading;
    }
    if (const auto unit = amount.unitSymbol
                              ? JapaneseUnitWords::unitWord(amount.unitSymbol->measure)
                              : std::nullopt) {
        words += quantityWords(quantity) + std::string(*unit);
        reading.end += amount.unitSymbol->written.size();
        return reading;
    }
    const bool plain = quantity.style == NumeralStyle::plain && amount.unit == Unit::none;
    if (plain && !amount.currency) {
        Reading number = plainNumberWords(amount, text, end);
        appendTaking(words, std::move(number.words));
        reading.end = number.end;
        return reading;
    }
    if (plain && amount.currency == Currency::yen && !quantity.whole.empty() &&
        !quantity.decimals && !quantity.fraction) {
        words += counted(quantity.whole, *japaneseCounter("円"));
        return reading;
    }
    words += quantityWords(quantity);
    words += unitWord(amount.unit);
    if (amount.currency) {
        words += currencyWord(*amount.currency);
    }
    return reading;
}

std::string dateWords(const Date& date) {
    // "R5.10.1" れいわごねんじゅうがつついたち: an era's year after the era's name.
    const std::string year = (date.era != nullptr ? std::string(date.era->reading) : "") +
                             counted(date.yearDigits, *japaneseCounter("年"));
    const std::string month = counted(std::to_string(date.month), *japaneseCounter("月"));
    switch (date.parts) {
        case DateParts::monthAndDay:
            return month + counted(std::to_string(date.day), *japaneseCounter("日"));
        case DateParts::yearAndMonth:
            return year + month;
        case DateParts::yearMonthDay:
            break;
    }
    return year + month + counted(std::to_string(date.day), *japaneseCounter("日"));
}

// A count of hours, minutes and seconds with their counters: いちじかんさんじゅっぷん,
// じゅうにじかんにふん, いちじかんさんじゅっぷんじゅうびょう; each of none left out.
std::string hoursAndMinutesWords(const ClockTime& span) {
    const int seconds = span.seconds.value_or(0);
    std::string words = span.hours > 0 || (span.minutes == 0 && seconds == 0)
                            ? counted(std::to_string(span.hours), *japaneseCounter("時間"))
                            : "";
    if (span.minutes > 0) {
        words += counted(std::to_string(span.minutes), *japaneseCounter("分"));
    }
    if (seconds > 0) {
        words += counted(std::to_string(seconds), *japaneseCounter("秒"));
    }
    return words;
}

std::string clockTimeWords(const ClockTime& time) {
    if (time.span) {
        return hoursAndMinutesWords(time);
    }
    const auto twoDigits = [](int value) {
        return (value < 10 ? "0" : "") + std::to_string(value);
    };
    const std::string_view meridiem = time.meridiem == Meridiem::am   ? "ごぜん"
                                      : time.meridiem == Meridiem::pm ? "ごご"
                                                                      : "";
    return std::string(meridiem) +
           JapaneseNumberWords::clockTime(std::to_string(time.hours), twoDigits(time.minutes),
                                          time.seconds ? twoDigits(*time.seconds) : "");
}

// Two numbers of one or two digits parted by a slash that make a month and a day ("9/11").
std::optional<std::string> monthAndDayWords(const NumberSequence& sequence) {
    const auto& parts = sequence.parts;
    if (sequence.separator != '/' || parts.size() != 2 || parts[0].size() > 2 ||
        parts[1].size() > 2) {
        return std::nullopt;
    }
    const int month = std::stoi(parts[0]);
    const int day = std::stoi(parts[1]);
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    return counted(parts[0], *japaneseCounter("月")) + counted(parts[1], *japaneseCounter("日"));
}

// じゅうてんいちてんいちてんにごよん: a number of three digits digit by digit, a shorter one as
// the number it is.
std::string networkAddressWords(const NumberSequence& address) {
    std::string words;
    for (const std::string& part : address.parts) {
        words += words.empty() ? "" : std::string(JapaneseNumberWords::dot);
        words += part.size() == 3 ? digitByDigit(part) : hiragana(part);
    }
    return words;
}

std::string numbersWords(const NumberSequence& sequence) {
    if (sequence.networkAddress) {
        return networkAddressWords(sequence);
    }
    if (sequence.separator == '/') {
        return monthAndDayWords(sequence).value_or(joined(sequence.parts, "スラッシュ", hiragana));
    }
    if (sequence.separator == '-') {
        // A shop named by its numbers, as its name is said in English ("7-11" セブンイレブン);
        // else a name's two numbers, as a telephone number's groups are joined.
        const auto first = JapaneseNumberWords::englishName(sequence.parts.front());
        const auto second = JapaneseNumberWords::englishName(sequence.parts.back());
        if (sequence.parts.size() == 2 && first && second) {
            return std::string(*first).append(*second);
        }
        return joined(sequence.parts, "の", hiragana);
    }
    return (sequence.versionMark ? "バージョン" : "") + joined(sequence.parts, "てん", hiragana);
}

std::string sequenceWords(const NumberSequence& sequence) {
    return (sequence.unit == Unit::degreesFahrenheit ? "かし" : "") + numbersWords(sequence) +
           std::string(unitWord(sequence.unit));
}

// The groups digit by digit joined by の; a word spelt on the dial as the word, parted by a blank
// from what stands around it ("いちのはちゼロゼロ call now").
std::string telephoneWords(const Telephone& telephone) {
    std::string words = telephone.international ? "プラス" : "";
    for (std::size_t index = 0; index < telephone.groups.size(); ++index) {
        const std::string& group = telephone.groups[index];
        if (index > 0) {
            words += isDialWord(group) || followsDialWord(telephone, index) ? " " : "の";
        }
        words += isDialWord(group) ? dialWordAsSaid(group) : digitByDigit(group);
    }
    return words;
}

// Whether what a reading took after its number is 日, after a blank or none ("5日", "5 日"): the
// reading ends with a date.
bool takesDay(std::string_view afterNumber) {
    if (afterNumber.starts_with(' ')) {
        afterNumber.remove_prefix(1);
    }
    return afterNumber == "日";
}

// The names of the days of the week, from Monday, and of the public holiday.
constexpr auto weekdayNames =
    std::to_array<std::string_view>({"げつようび", "かようび", "すいようび", "もくようび",
                                     "きんようび", "どようび", "にちようび", "しゅくじつ"});

// The days of the week in brackets, its blank and brackets as written ("（火）" （かようび）): a
// range from its first day to its last ("(月〜金)" げつようびからきんようび), days listed one after
// another, a blank between ("(金・祝)" きんようび しゅくじつ, "(土日祝)" どようび にちようび
// しゅくじつ).
std::string weekdayWords(const BracketedWeekday& weekday, std::string_view text) {
    std::string words(text.substr(weekday.start, weekday.nameStart - weekday.start));
    words += weekdayNames[weekday.day];
    for (const BracketedDay& more : weekday.more) {
        words += weekday.range ? JapaneseNumberWords::rangeTo : std::string_view(" ");
        words += weekdayNames[more.day];
    }
    words += text.substr(weekday.nameEnd, weekday.end - weekday.nameEnd);
    return words;
}

// The days of the week in brackets after a date that ends at the reading's end, read with it
// ("3/4（火）" さんがつよっか（かようび）): one day's letter alone too, which names a day only
// there.
void readWeekdayAfterDate(SpelledNumber& spelled, std::string_view text) {
    const auto weekday = bracketedWeekdayAt(text, spelled.end);
    if (!weekday) {
        return;
    }
    spelled.words += weekdayWords(*weekday, text);
    spelled.end = weekday->end;
}

// いちたすいちはに, ごかけるろくはさんじゅう, ルートじゅうろく, xはごよりおおきい, じゅうはっさい
// いじょう: each number read as an amount is, with the counter or the unit after the last, or its
// symbol as written; where the reading ends, at the form's end (`end`: past a letter after the
// last number, "7b") or past the counter.
Reading expressionWords(const Expression& expression, std::string_view text, std::size_t end) {
    Reading reading{.words = {}, .end = end};
    // The words of a chain of comparisons, looked for once for all its signs.
    const ArithmeticWords& arithmetic = wordsFor(japaneseArithmeticWords, expression);
    for (const Operand& operand : expression.operands) {
        const ComparisonWords words =
            operand.operation ? operationWords(arithmetic, *operand.operation, expression.bound)
                              : ComparisonWords{};
        reading.words += words.before;
        if (operand.squareRoot) {
            reading.words += signWord(operand.signBeforeRoot);
            reading.words += japaneseArithmeticWords.squareRootOf;
        }
        if (const auto& number = operand.number) {
            // Only the last number takes a counter after it: a sign follows any other, which
            // may start as a counter does ("20割る4": 割る divides, no 割 counted).
            const bool last = &operand == &expression.operands.back();
            const Reading term =
                amountWords(*number, last ? text : text.substr(0, operand.end), operand.end);
            reading.words += term.words;
            reading.end = std::max(reading.end, term.end);
            if (number->unitSymbol && !JapaneseUnitWords::unitWord(number->unitSymbol->measure)) {
                const std::string_view symbol = number->unitSymbol->written;
                reading.words += symbol.substr(symbol.starts_with(' ') ? 1 : 0);
            }
            if (operand.exponent) {
                reading.words += powerWords(*operand.exponent);
            }
        }
        reading.words += operand.letter;
        reading.words += words.after;
    }
    return reading;
}

// One of a rate's unit said before its amount, the noun counted before the slash as written after
// it ("2000円/人" ひとりにせんえん).
void readRate(SpelledNumber& spelled, const NumberForm& form, std::string_view text) {
    const Rate* rate = rateOf(form);
    if (rate == nullptr || spelled.end > rate->slash) {
        return;
    }
    // The reading's first byte is the blank set before it.
    spelled.words.insert(1, rate->unit->withCount);
    spelled.words += text.substr(spelled.end, rate->slash - spelled.end);
    spelled.end = rate->end;
}

bool countedByCounter(std::string_view after) {
    return japaneseCounterAtStartOf(after).counter != nullptr;
}

}  // namespace

NumberWriting JapaneseNumberSpeller::writing() const {
    return {.decimalMark = DecimalMark::point,
            .dateOrder = DateOrder::monthFirst,
            .pairWords = &japanesePairWords,
            .scaleWords = &japaneseScaleWords,
            .serviceNumbers = ServiceNumbers::japanese,
            .codeWords = &japaneseCodeWords(),
            .monthWords = &englishMonthWords(),
            .countsOneDay = &japaneseCountsOneDay,
            .countsRateHundredths = &japaneseCountsRateHundredths,
            .rateWords = &japaneseRateWords,
            .eras = japaneseEras(),
            .countedBy = &countedByCounter,
            .readsBracketedWeekdays = true};
}

bool JapaneseNumberSpeller::partsWordsFromLetters() const {
    return false;
}

std::string_view JapaneseNumberSpeller::pauseBetween(const Amount& first,
                                                     const Amount& second) const {
    return heardAsOneNumber(first, second, JapaneseNumberWords::runOn)
               ? std::string_view(JapaneseNumberWords::apartPause)
               : std::string_view();
}

SpelledNumber JapaneseNumberSpeller::spell(const NumberForm& form, std::string_view text) const {
    // A heart holds no number: nothing is said for it ("I <3 you").
    if (std::holds_alternative<Heart>(form.value)) {
        return {{}, form.end};
    }
    SpelledNumber spelled{" ", form.end};
    // Whether the reading ends with a date, after which a day of the week may stand.
    bool date = false;
    const auto take = [&](Reading&& reading) {
        appendTaking(spelled.words, std::move(reading.words));
        spelled.end = reading.end;
        date = takesDay(text.substr(form.end, reading.end - form.end));
    };
    if (const auto* amount = std::get_if<Amount>(&form.value)) {
        if (amount->code || amount->twoDigitYear) {
            // A code led by a zero, digit by digit ("007" ゼロゼロなな), and so a year after an
            // apostrophe ("'09" ゼロきゅう); before a counter the scanner found a count, its zero
            // dropped ("04時" よじ).
            spelled.words +=
                std::string(signWord(amount->sign)) + digitByDigit(amount->quantity.whole);
            return spelled;
        }
        if (amount->era != nullptr) {
            // "H.30" へいせいさんじゅうねん: the era's name, then the year with its counter, which
            // is read with it where it is written too ("S.39年"), a fiscal year's as well
            // ("H27年度" へいせいにじゅうななねんど).
            static const JapaneseCounter* const year = japaneseCounter("年");
            static const JapaneseCounter* const fiscalYear = japaneseCounter("年度");
            const std::string_view after = text.substr(form.end);
            const JapaneseCounter* counter =
                after.starts_with(fiscalYear->spellings.front()) ? fiscalYear : year;
            spelled.words +=
                std::string(amount->era->reading) + counted(amount->quantity.whole, *counter);
            if (after.starts_with(counter->spellings.front())) {
                spelled.end += counter->spellings.front().size();
            }
            return spelled;
        }
        take(amountWords(*amount, text, form.end));
    } else if (const auto* range = std::get_if<Range>(&form.value)) {
        // A scale written after the second amount of a range multiplies both ("$5–10m").
        Amount from = range->from;
        if (!from.scale && !range->apart) {
            from.scale = range->to.scale;
        }
        // Two numbers said apart are joined by の ("よんじゅうのさん"), a range's ends by から.
        spelled.words += amountWords(from, {}, 0).words +
                         std::string(range->apart ? JapaneseNumberWords::apartJoin
                                                  : JapaneseNumberWords::rangeTo);
        take(amountWords(range->to, text, form.end));
    } else if (const auto* expression = std::get_if<Expression>(&form.value)) {
        take(expressionWords(*expression, text, form.end));
    } else if (const auto* opening = std::get_if<RangeOpening>(&form.value)) {
        // The first end as it reads on its own, with its blank: the second is the next form.
        spelled.words =
            readNumbers(text.substr(form.start, opening->firstEnd - form.start), *this) +
            std::string(JapaneseNumberWords::rangeTo);
    } else if (const auto* time = std::get_if<ClockTime>(&form.value)) {
        spelled.words += clockTimeWords(*time);
    } else if (const auto* calendarDate = std::get_if<Date>(&form.value)) {
        spelled.words += dateWords(*calendarDate);
        // A weekday in brackets names a day: after a month alone it is left as written.
        date = calendarDate->parts != DateParts::yearAndMonth;
    } else if (const auto* telephone = std::get_if<Telephone>(&form.value)) {
        spelled.words += telephoneWords(*telephone);
    } else if (const auto* score = std::get_if<Score>(&form.value)) {
        // にたいいち: the counts as written, whichever is larger; a ratio's terms alike.
        spelled.words += hiragana(score->first) + std::string(JapaneseNumberWords::scoreTo) +
                         hiragana(score->second);
    } else if (const auto* address = std::get_if<WebAddress>(&form.value)) {
        spelled.words +=
            webAddressWords(*address, japaneseWebAddressWords, &JapaneseNumberWords::digitByDigit);
    } else if (const auto* zone = std::get_if<ZoneOffset>(&form.value)) {
        // プラスきゅう, マイナスご, プラスごじかんさんじゅっぷん: the hours, or the hours and
        // minutes counted.
        spelled.words += signWord(zone->sign);
        spelled.words += zone->minutes > 0
                             ? counted(std::to_string(zone->hours), *japaneseCounter("時間")) +
                                   counted(std::to_string(zone->minutes), *japaneseCounter("分"))
                             : hiragana(std::to_string(zone->hours));
    } else if (const auto* outOf = std::get_if<OutOf>(&form.value)) {
        // じゅうぶんのきゅう: the part out of the whole, said as the whole's share.
        spelled.words += hiragana(outOf->whole) + std::string(JapaneseNumberWords::partsOf) +
                         hiragana(outOf->part);
    } else if (std::holds_alternative<DayRange>(form.value)) {
        // No Japanese writing names days so: the span stays as written.
        spelled.words = text.substr(form.start, form.end - form.start);
    } else if (const auto* weekday = std::get_if<BracketedWeekday>(&form.value)) {
        // Days in brackets wherever they stand ("(日・月)" (にちようび げつようび)).
        spelled.words = weekdayWords(*weekday, text);
    } else {
        const auto& sequence = std::get<NumberSequence>(form.value);
        spelled.words += sequenceWords(sequence);
        date = sequence.unit == Unit::none && monthAndDayWords(sequence).has_value();
    }
    if (date) {
        readWeekdayAfterDate(spelled, text);
    }
    readRate(spelled, form, text);
    return spelled;
}

const JapaneseNumberSpeller& japaneseNumberSpeller() {
    static const JapaneseNumberSpeller speller;
    return speller;
}

}  // namespace sonavex::Numbers
