#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"

#include <optional>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseCounters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScoreWords.h"

namespace sonavex::Numbers {

namespace {

using JapaneseNumberWords::counted;
using JapaneseNumberWords::digitByDigit;
using JapaneseNumberWords::hiragana;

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
            return "円";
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
                 "ぶんの" + hiragana(std::to_string(fraction->numerator));
    }
    return words;
}

// A count read with the counter after it when the count changes the counter's sound or its own;
// none when it reads as the number followed by the counter's usual reading.
std::optional<std::string> countWithChangedSound(std::string_view digits,
                                                 const JapaneseCounter& counter) {
    std::string reading = counted(digits, counter);
    if (reading == hiragana(digits) + std::string(counter.reading)) {
        return std::nullopt;
    }
    return reading;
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

struct AmountReading {
    std::string words;
    // Whether the counter after the amount was read with it.
    bool tookCounter = false;
};

// The words of an amount; `counterAfter` is the counter that stands right after it, if any.
AmountReading amountWords(const Amount& amount, const JapaneseCounter* counterAfter) {
    const Quantity& quantity = amount.quantity;
    AmountReading reading;
    std::string& words = reading.words;
    if (amount.unit == Unit::degreesFahrenheit) {
        words = "かし";
    }
    words += signWord(amount.sign);
    if (amount.elidedCentury) {
        words += hiragana(quantity.whole) + "ねんだい";
        return reading;
    }
    if (amount.power) {
        words += "の" + hiragana(quantity.whole) + "じょう";
        return reading;
    }
    const bool count = !quantity.whole.empty() && !quantity.decimals && !quantity.fraction &&
                       quantity.style == NumeralStyle::plain && amount.unit == Unit::none;
    if (count && amount.currency == Currency::yen) {
        words += countWithChangedSound(quantity.whole, *japaneseCounter("円"))
                     .value_or(hiragana(quantity.whole) + "円");
        return reading;
    }
    if (count && !amount.currency && counterAfter != nullptr) {
        if (auto changed = countWithChangedSound(quantity.whole, *counterAfter)) {
            words += *changed;
            reading.tookCounter = true;
            return reading;
        }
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

std::string numbersWords(const NumberSequence& sequence) {
    const auto& parts = sequence.parts;
    if (sequence.separator == '/') {
        if (parts.size() == 2 && parts[0].size() <= 2 && parts[1].size() <= 2) {
            const int month = std::stoi(parts[0]);
            const int day = std::stoi(parts[1]);
            if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
                return counted(parts[0], *japaneseCounter("月")) +
                       counted(parts[1], *japaneseCounter("日"));
            }
        }
        return joined(parts, "スラッシュ", hiragana);
    }
    return (sequence.versionMark ? "バージョン" : "") + joined(parts, "てん", hiragana);
}

std::string sequenceWords(const NumberSequence& sequence) {
    return (sequence.unit == Unit::degreesFahrenheit ? "かし" : "") + numbersWords(sequence) +
           std::string(unitWord(sequence.unit));
}

// The counter that stands at the offset, if any.
const JapaneseCounter* counterAt(std::string_view text, std::size_t offset) {
    const Character character = characterAt(text, offset);
    return character.length == 0 ? nullptr : japaneseCounter(text.substr(offset, character.length));
}

}  // namespace

NumberWriting JapaneseNumberSpeller::writing() const {
    return {.decimalMark = DecimalMark::point,
            .dateOrder = DateOrder::monthFirst,
            .scoreWords = ScoreWords::japanese};
}

bool JapaneseNumberSpeller::partsWordsFromLetters() const {
    return false;
}

SpelledNumber JapaneseNumberSpeller::spell(const NumberForm& form, std::string_view text) const {
    SpelledNumber spelled{" ", form.end};
    const JapaneseCounter* counter = counterAt(text, form.end);
    const auto takeCounter = [&](const AmountReading& reading) {
        spelled.words += reading.words;
        if (reading.tookCounter) {
            spelled.end += counter->counter.size();
        }
    };
    if (const auto* amount = std::get_if<Amount>(&form.value)) {
        takeCounter(amountWords(*amount, counter));
        if (amount->elidedCentury) {
            spelled.end += amount->suffix.size();
        }
    } else if (const auto* range = std::get_if<Range>(&form.value)) {
        spelled.words += amountWords(range->from, nullptr).words + "から";
        takeCounter(amountWords(range->to, counter));
    } else if (const auto* opening = std::get_if<RangeOpening>(&form.value)) {
        // The first end as it reads on its own, with its blank: the second is the next form.
        spelled.words =
            readNumbers(text.substr(form.start, opening->firstEnd - form.start), *this) + "から";
    } else if (const auto* time = std::get_if<ClockTime>(&form.value)) {
        spelled.words += clockTimeWords(*time);
    } else if (const auto* date = std::get_if<Date>(&form.value)) {
        spelled.words += dateWords(date->yearDigits, date->month, date->day);
    } else if (const auto* telephone = std::get_if<Telephone>(&form.value)) {
        spelled.words += (telephone->international ? "プラス" : "") +
                         joined(telephone->groups, "の", digitByDigit);
    } else {
        spelled.words += sequenceWords(std::get<NumberSequence>(form.value));
    }
    return spelled;
}

const JapaneseNumberSpeller& japaneseNumberSpeller() {
    static const JapaneseNumberSpeller speller;
    return speller;
}

}  // namespace sonavex::Numbers
