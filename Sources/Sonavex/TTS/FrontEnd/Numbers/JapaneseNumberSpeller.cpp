#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseCounters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseDayCounts.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseUnitWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaledQuantity.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ServiceNumbers.h"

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

std::string_view currencyWord(Currency currency) {
    switch (currency) {
        case Currency::dollar:
            return "ドル";
        case Currency::euro:
            return "ユーロ";
        case Currency::pound:
            return "ポンド";
        case Currency::yen:
            return "えん";
        case Currency::cent:
            return "セント";
        case Currency::rupee:
            return "ルピー";
        case Currency::won:
            return "ウォン";
    }
    return "";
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

// A number with no sign of a unit or a currency of its own, the large unit and the counter
// written after it read with it ("2000万人" にせんまんにん, "1.5本" いちてんごほん): a count
// with its counter's sound changes, any other number with the change its last word makes.
Reading plainNumberWords(const Quantity& quantity, bool countsOneDay, std::string_view text,
                         std::size_t end) {
    std::string whole = quantity.whole;
    std::string_view largeUnitWord;
    const bool count = !whole.empty() && !quantity.decimals && !quantity.fraction;
    if (const JapaneseLargeUnit* unit = japaneseLargeUnitAtStartOf(text.substr(end));
        unit != nullptr && !whole.empty()) {
        if (count) {
            whole.append(unit->zeros, '0');
        } else {
            largeUnitWord = unit->reading;
        }
        end += unit->written.size();
    }
    const JapaneseCounterMatch counter = japaneseCounterAtStartOf(text.substr(end));
    if (counter.counter == nullptr) {
        return {count ? hiragana(whole) : quantityWords(quantity) + std::string(largeUnitWord),
                end};
    }
    if (auto days = dayCountWords(count ? std::string_view(whole) : std::string_view(),
                                  countsOneDay, counter, text, end)) {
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
    if (amount.scale) {
        // A scale's letters multiply the number, counted in まん and おく ("$85k"
        // はちまんごせんドル). Only such an amount is copied to be written out.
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
        words += "の" + hiragana(quantity.whole) + "じょう";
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
        Reading number = plainNumberWords(quantity, amount.countsOneDay, text, end);
        words += number.words;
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

std::string dateWords(std::string_view year, int month, int day) {
    return counted(year, *japaneseCounter("年")) +
           counted(std::to_string(month), *japaneseCounter("月")) +
           counted(std::to_string(day), *japaneseCounter("日"));
}

std::string clockTimeWords(const ClockTime& time) {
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

std::string numbersWords(const NumberSequence& sequence) {
    if (sequence.separator == '/') {
        return monthAndDayWords(sequence).value_or(joined(sequence.parts, "スラッシュ", hiragana));
    }
    if (sequence.separator == '-') {
        // A name's two numbers, as a telephone number's groups are joined.
        return joined(sequence.parts, "の", hiragana);
    }
    return (sequence.versionMark ? "バージョン" : "") + joined(sequence.parts, "てん", hiragana);
}

std::string sequenceWords(const NumberSequence& sequence) {
    return (sequence.unit == Unit::degreesFahrenheit ? "かし" : "") + numbersWords(sequence) +
           std::string(unitWord(sequence.unit));
}

// The names of the days of the week, from Monday.
constexpr auto weekdayNames = std::to_array<std::string_view>(
    {"げつようび", "かようび", "すいようび", "もくようび", "きんようび", "どようび", "にちようび"});

// The day of the week in brackets after a date that ends at the reading's end, read with it,
// its blank and brackets as written ("3/4（火）" さんがつよっか（かようび）).
void readWeekdayAfterDate(SpelledNumber& spelled, std::string_view text) {
    const auto weekday = bracketedWeekdayAt(text, spelled.end);
    if (!weekday) {
        return;
    }
    spelled.words += text.substr(weekday->start, weekday->nameStart - weekday->start);
    spelled.words += weekdayNames[weekday->day];
    spelled.words += text.substr(weekday->nameEnd, weekday->end - weekday->nameEnd);
    spelled.end = weekday->end;
}

}  // namespace

NumberWriting JapaneseNumberSpeller::writing() const {
    return {.decimalMark = DecimalMark::point,
            .dateOrder = DateOrder::monthFirst,
            .pairWords = &japanesePairWords,
            .serviceNumbers = ServiceNumbers::japanese,
            .codeWords = &japaneseCodeWords(),
            .countsOneDay = &japaneseCountsOneDay};
}

bool JapaneseNumberSpeller::partsWordsFromLetters() const {
    return false;
}

SpelledNumber JapaneseNumberSpeller::spell(const NumberForm& form, std::string_view text) const {
    SpelledNumber spelled{" ", form.end};
    // Whether the reading ends with a date, after which a day of the week may stand.
    bool date = false;
    const auto take = [&](const Reading& reading) {
        spelled.words += reading.words;
        spelled.end = reading.end;
        date = text.substr(form.end, reading.end - form.end) == "日";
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
        take(amountWords(*amount, text, form.end));
    } else if (const auto* range = std::get_if<Range>(&form.value)) {
        // A scale written after the second amount multiplies both ("$5–10m").
        Amount from = range->from;
        if (!from.scale) {
            from.scale = range->to.scale;
        }
        spelled.words += amountWords(from, {}, 0).words + std::string(JapaneseNumberWords::rangeTo);
        take(amountWords(range->to, text, form.end));
    } else if (const auto* opening = std::get_if<RangeOpening>(&form.value)) {
        // The first end as it reads on its own, with its blank: the second is the next form.
        spelled.words =
            readNumbers(text.substr(form.start, opening->firstEnd - form.start), *this) +
            std::string(JapaneseNumberWords::rangeTo);
    } else if (const auto* time = std::get_if<ClockTime>(&form.value)) {
        spelled.words += clockTimeWords(*time);
    } else if (const auto* calendarDate = std::get_if<Date>(&form.value)) {
        spelled.words +=
            dateWords(calendarDate->yearDigits, calendarDate->month, calendarDate->day);
        date = true;
    } else if (const auto* telephone = std::get_if<Telephone>(&form.value)) {
        spelled.words += (telephone->international ? "プラス" : "") +
                         joined(telephone->groups, "の", digitByDigit);
    } else if (const auto* score = std::get_if<Score>(&form.value)) {
        // にたいいち: the counts as written, whichever is larger; a ratio's terms alike.
        spelled.words += hiragana(score->first) + std::string(JapaneseNumberWords::scoreTo) +
                         hiragana(score->second);
    } else if (const auto* outOf = std::get_if<OutOf>(&form.value)) {
        // じゅうぶんのきゅう: the part out of the whole, said as the whole's share.
        spelled.words += hiragana(outOf->whole) + std::string(JapaneseNumberWords::partsOf) +
                         hiragana(outOf->part);
    } else {
        const auto& sequence = std::get<NumberSequence>(form.value);
        spelled.words += sequenceWords(sequence);
        date = sequence.unit == Unit::none && monthAndDayWords(sequence).has_value();
    }
    if (date) {
        readWeekdayAfterDate(spelled, text);
    }
    return spelled;
}

const JapaneseNumberSpeller& japaneseNumberSpeller() {
    static const JapaneseNumberSpeller speller;
    return speller;
}

}  // namespace sonavex::Numbers
