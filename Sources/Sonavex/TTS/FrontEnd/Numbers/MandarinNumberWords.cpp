#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberWords.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Platform/System/PagePopulation.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::Numbers::MandarinNumberWords {

namespace {

namespace text = platform::text;

constexpr std::array<std::string_view, 10> hanziDigits = {"零", "一", "二", "三", "四",
                                                          "五", "六", "七", "八", "九"};
// The units of the four-digit groups, lowest first.
constexpr std::array<std::string_view, 4> groupUnits = {"", "万", "亿", "兆"};
// The units before which a leading two is 两.
constexpr std::array<std::string_view, 3> largeUnits = {"千", "万", "亿"};
constexpr std::string_view two = "二";
// The digits of a telephone number.
constexpr std::array<std::string_view, 10> telephoneDigitWords = {"零", "幺", "二", "三", "四",
                                                                  "五", "六", "七", "八", "九"};

// The Hanzi numerals beyond the digits above: zero as a circle, two as counted, the units, and
// the traditional forms that differ.
constexpr auto otherNumerals =
    std::to_array<std::string_view>({"〇", "两", "十", "百", "千", "万", "亿", "兩", "萬", "億"});

constexpr auto currencyWords = std::to_array<std::pair<Currency, std::string_view>>({
    {Currency::dollar, "美元"},
    {Currency::euro, "欧元"},
    {Currency::pound, "英镑"},
    {Currency::yen, "元"},
    {Currency::cent, "美分"},
    {Currency::rupee, "卢比"},
    {Currency::won, "韩元"},
    {Currency::colon, "科朗"},
    {Currency::naira, "奈拉"},
    {Currency::shekel, "谢克尔"},
    {Currency::dong, "越南盾"},
    {Currency::kip, "基普"},
    {Currency::tugrik, "图格里克"},
    {Currency::philippinePeso, "菲律宾比索"},
    {Currency::guarani, "瓜拉尼"},
    {Currency::hryvnia, "格里夫纳"},
    {Currency::cedi, "塞地"},
    {Currency::tenge, "坚戈"},
    {Currency::turkishLira, "土耳其里拉"},
    {Currency::manat, "马纳特"},
    {Currency::ruble, "卢布"},
    {Currency::lari, "拉里"},
    {Currency::bitcoin, "比特币"},
    {Currency::som, "索姆"},
    {Currency::usDollar, "美元"},
    {Currency::australianDollar, "澳元"},
    {Currency::canadianDollar, "加元"},
    {Currency::newZealandDollar, "新西兰元"},
    {Currency::hongKongDollar, "港元"},
    {Currency::singaporeDollar, "新加坡元"},
    {Currency::taiwanDollar, "新台币"},
    {Currency::mexicanPeso, "墨西哥比索"},
    {Currency::brazilianReal, "雷亚尔"},
    {Currency::zloty, "兹罗提"},
    {Currency::baht, "泰铢"},
});

constexpr auto degreeWords = std::to_array<std::pair<Unit, std::string_view>>({
    {Unit::degree, "度"},
    {Unit::degreesCelsius, "摄氏度"},
    {Unit::degreesFahrenheit, "华氏度"},
});

std::string_view hanziDigit(std::int64_t digit) {
    return hanziDigits[static_cast<std::size_t>(digit)];
}

// The word a table gives the key; empty for a key it lacks.
template <typename Key, std::size_t size>
std::string_view wordOf(const std::array<std::pair<Key, std::string_view>, size>& words, Key key) {
    const auto found = std::ranges::find(words, key, &std::pair<Key, std::string_view>::first);
    return found == words.end() ? std::string_view() : found->second;
}

// The Hanzi numeral of a magnitude; `cardinal` adds the sign.
std::string magnitudeInHanzi(std::uint64_t magnitude) {
    if (magnitude == 0) {
        return std::string(hanziDigits[0]);
    }
    std::array<int, groupUnits.size()> groups{};
    std::uint64_t rest = magnitude;
    for (int& group : groups) {
        group = static_cast<int>(rest % 10000);
        rest /= 10000;
    }
    if (rest > 0) {
        return digitString(std::to_string(magnitude));
    }
    std::string reading;
    bool wroteHigherGroup = false;
    // Whether a group of zeros stands between the last group written and the next: its zeros
    // are said as one 零 ("100000001000" 一千亿零一千).
    bool skippedZeroGroup = false;
    for (std::size_t index = groups.size(); index-- > 0;) {
        const int group = groups[index];
        if (group == 0) {
            skippedZeroGroup = wroteHigherGroup;
            continue;
        }
        if (wroteHigherGroup && (group < 1000 || skippedZeroGroup)) {
            reading += hanziDigits[0];
        }
        reading += fourDigitChunk(group, !wroteHigherGroup);
        reading += groupUnits[index];
        wroteHigherGroup = true;
        skippedZeroGroup = false;
    }
    return reading;
}

// The reading of a decimal's integer part: as a number when it is one, else digit by digit.
std::string integerPartInHanzi(std::string_view digits) {
    if (const auto value = text::wholeNumberAllowingPlus<std::int64_t>(digits)) {
        return cardinal(*value);
    }
    return digitString(digits);
}

// The most bytes digitString writes for the source: a character of three bytes for each ASCII
// digit, point and minus sign, and for each character beyond ASCII, which may be a digit of
// another script; told from the bytes, without decoding a character.
std::size_t digitStringLengthAtMost(std::string_view source) {
    return 3 * static_cast<std::size_t>(std::ranges::count_if(source, [](char character) {
               const auto byte = static_cast<unsigned char>(character);
               return (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte >= 0xC0;
           }));
}

}  // namespace

std::string cardinal(std::int64_t value) {
    if (value < 0) {
        // The magnitude is taken unsigned, so the most negative value has one too.
        return "负" + magnitudeInHanzi(0 - static_cast<std::uint64_t>(value));
    }
    return magnitudeInHanzi(static_cast<std::uint64_t>(value));
}

std::string decimal(std::string_view digits) {
    const std::size_t point = digits.find('.');
    if (point == std::string_view::npos) {
        return integerPartInHanzi(digits);
    }
    std::string_view fractionDigits = digits.substr(point + 1);
    while (fractionDigits.size() >= 2 && fractionDigits.back() == '0') {
        fractionDigits.remove_suffix(1);
    }
    std::string reading = integerPartInHanzi(digits.substr(0, point));
    if (!fractionDigits.empty() && fractionDigits != "0") {
        reading += "点" + digitString(fractionDigits);
    }
    return reading;
}

std::string digitString(std::string_view source) {
    // Room for the readings, made once: a long run is walked where it stands and its reading never
    // grows through copies. The pages they fill are asked for at once, as a long run is most of a
    // fresh reading.
    std::string reading;
    platform::system::supplyRoomForWriting(reading, digitStringLengthAtMost(source));
    for (std::size_t at = 0; at < source.size();) {
        const std::string_view rest = source.substr(at);
        const char32_t scalar = text::firstScalar(rest);
        at += text::firstScalarLength(rest);
        if (const auto digit = text::decimalDigitValue(scalar)) {
            reading += hanziDigit(*digit);
        } else if (scalar == U'-') {
            reading += "负";
        } else if (scalar == U'.') {
            reading += "点";
        }
    }
    return reading;
}

std::string fourDigitChunk(int value, bool isHighest) {
    const int thousands = value / 1000;
    const int hundreds = value / 100 % 10;
    const int tens = value / 10 % 10;
    const int ones = value % 10;
    std::string reading;
    const auto appendOnes = [&] {
        if (ones > 0) {
            reading += hanziDigit(ones);
        }
    };
    // After a written hundreds place: the tens, or "零" before lone ones.
    const auto appendTensAfterHundreds = [&] {
        if (tens > 0) {
            reading += hanziDigit(tens);
            reading += "十";
            appendOnes();
        } else if (ones > 0) {
            reading += hanziDigits[0];
            appendOnes();
        }
    };
    if (value >= 1000) {
        reading += hanziDigit(thousands);
        reading += "千";
        if (hundreds > 0) {
            reading += hanziDigit(hundreds);
            reading += "百";
        } else if (tens > 0) {
            // The skipped hundreds place is spoken as "零" before the tens.
            reading += hanziDigits[0];
        }
        appendTensAfterHundreds();
    } else if (value >= 100) {
        reading += hanziDigit(hundreds);
        reading += "百";
        appendTensAfterHundreds();
    } else if (value >= 10) {
        if (tens != 1 || !isHighest) {
            reading += hanziDigit(tens);
        }
        reading += "十";
        appendOnes();
    } else {
        appendOnes();
    }
    return reading;
}

std::string withLeadingLiang(std::string reading) {
    if (!reading.starts_with(two)) {
        return reading;
    }
    const std::string_view rest = std::string_view(reading).substr(two.size());
    if (std::ranges::any_of(largeUnits,
                            [rest](std::string_view unit) { return rest.starts_with(unit); })) {
        reading.replace(0, two.size(), liang);
    }
    return reading;
}

std::string telephoneDigits(std::string_view digits) {
    std::string reading;
    for (const char digit : digits) {
        reading += telephoneDigitWords[static_cast<std::size_t>(digit - '0')];
    }
    return reading;
}

bool isNumeral(std::string_view character) {
    return std::ranges::find(hanziDigits, character) != hanziDigits.end() ||
           std::ranges::find(otherNumerals, character) != otherNumerals.end();
}

std::optional<std::string_view> myriadWord(Scale scale) {
    switch (scale) {
        case Scale::tenThousand:
            return groupUnits[1];
        case Scale::hundredMillion:
            return groupUnits[2];
        case Scale::trillion:
            // 兆 is a million in the sciences: ten thousand hundred millions say it plainly.
            return "万亿";
        default:
            return std::nullopt;
    }
}

std::string_view currencyWord(Currency currency) {
    return wordOf(currencyWords, currency);
}

std::string_view degreeWord(Unit unit) {
    return wordOf(degreeWords, unit);
}

}  // namespace sonavex::Numbers::MandarinNumberWords
