#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinNumberNormalizer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex::MandarinNumberNormalizer {

namespace {

namespace text = platform::text;

constexpr std::array<std::string_view, 10> hanziDigits = {"零", "一", "二", "三", "四",
                                                          "五", "六", "七", "八", "九"};
// The units of the four-digit groups, lowest first.
constexpr std::array<std::string_view, 4> groupUnits = {"", "万", "亿", "兆"};

std::string_view hanziDigit(std::int64_t digit) {
    return hanziDigits[static_cast<std::size_t>(digit)];
}

std::string_view capture(const Captures& captures, std::size_t index) {
    return index < captures.size() ? captures[index] : std::string_view();
}

// The digits of a capture without the digit-group commas the amount patterns let in: "1,000"
// reads as 1000.
std::string ungrouped(std::string_view digits) {
    std::string kept(digits);
    std::erase(kept, ',');
    return kept;
}

// The three readers of a capture: a year digit by digit, an integer, a decimal.
std::string yearOf(const Captures& captures, std::size_t index) {
    return digitString(capture(captures, index));
}
std::string integerOf(const Captures& captures, std::size_t index) {
    return intToHanzi(ungrouped(capture(captures, index)));
}
std::string decimalOf(const Captures& captures, std::size_t index) {
    return decimal(ungrouped(capture(captures, index)));
}

std::string fullDate(const Captures& c) {
    return yearOf(c, 1) + "年" + integerOf(c, 2) + "月" + integerOf(c, 3) + "日";
}
std::string yearAndMonth(const Captures& c) {
    return yearOf(c, 1) + "年" + integerOf(c, 2) + "月";
}
std::string yearAlone(const Captures& c) {
    return yearOf(c, 1) + "年";
}
std::string timeWithSeconds(const Captures& c) {
    return integerOf(c, 1) + "点" + integerOf(c, 2) + "分" + integerOf(c, 3) + "秒";
}
// On the hour the minutes go unsaid, and minutes below ten keep their "零": 9:00 is 九点,
// 10:05 十点零五分.
std::string timeOfDay(const Captures& c) {
    const std::string_view minutes = capture(c, 2);
    std::string reading = integerOf(c, 1) + "点";
    if (minutes == "00") {
        return reading;
    }
    if (minutes.starts_with('0')) {
        reading += hanziDigits[0];
    }
    return reading + integerOf(c, 2) + "分";
}
std::string yuan(const Captures& c) {
    return decimalOf(c, 1) + "元";
}
std::string dollars(const Captures& c) {
    return decimalOf(c, 1) + "美元";
}
std::string euros(const Captures& c) {
    return decimalOf(c, 1) + "欧元";
}
std::string pounds(const Captures& c) {
    return decimalOf(c, 1) + "英镑";
}
std::string percentage(const Captures& c) {
    return "百分之" + decimalOf(c, 1);
}
// The denominator is read first: 3/4 is "four parts of which three".
std::string fraction(const Captures& c) {
    return integerOf(c, 2) + "分之" + integerOf(c, 1);
}
std::string decimalNumber(const Captures& c) {
    return decimalOf(c, 0);
}
std::string integerNumber(const Captures& c) {
    return integerOf(c, 0);
}

// A run of decimal digits left by the pipeline: as `cardinal` when, read as ASCII digits, it
// makes a 64-bit integer (full-width "１２" is 十二), else digit by digit.
std::string leftoverDigits(const Captures& captures) {
    std::string ascii;
    for (const char32_t scalar : text::unicodeScalars(captures[0])) {
        ascii += static_cast<char>('0' + text::decimalDigitValue(scalar).value_or(0));
    }
    if (const auto value = text::wholeNumber<std::int64_t>(ascii)) {
        return cardinal(*value);
    }
    return digitString(captures[0]);
}

// Han ideographs (and U+3007 〇) and kana: letters of the scripts that write a sign straight
// after a word ("气温-5度").
bool isIdeographOrKana(char32_t scalar) {
    return (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
           (scalar >= 0xF900 && scalar <= 0xFAFF) || (scalar >= 0x20000 && scalar <= 0x2FA1F) ||
           (scalar >= 0x30000 && scalar <= 0x3134F) || scalar == 0x3007 ||
           (scalar >= 0x3040 && scalar <= 0x30FF);
}

// Whether a minus sign or a bare decimal point after this scalar (none at the start of the
// text) starts a number: not after a digit ("3-5", "2024-05-01", "1.2.3"), a letter of an
// alphabet ("COVID-19", "v.5"), a mark, or a character that joins the parts of a number or a
// code ("1,-2", "a/-5").
bool startsNumberAfter(std::optional<char32_t> previous) {
    if (!previous) {
        return true;
    }
    const char32_t scalar = *previous;
    if (text::isLetter(scalar)) {
        return isIdeographOrKana(scalar);
    }
    const auto category = text::generalCategory(scalar);
    const bool mark = category == text::GeneralCategory::nonspacingMark ||
                      category == text::GeneralCategory::spacingMark ||
                      category == text::GeneralCategory::enclosingMark;
    return !mark && category != text::GeneralCategory::decimalNumber &&
           std::u32string_view(U".,-\u2212/_'").find(scalar) == std::u32string_view::npos;
}

bool isDigitScalar(std::u32string_view scalars, std::size_t index) {
    return index < scalars.size() && text::decimalDigitValue(scalars[index]).has_value();
}

// A vulgar fraction's numerator and denominator, from its compatibility form ("½" is "1⁄2").
std::optional<std::pair<std::int64_t, std::int64_t>> vulgarFractionOf(char32_t scalar) {
    if (text::generalCategory(scalar) != text::GeneralCategory::otherNumber) {
        return std::nullopt;
    }
    const std::string parts = text::compatibilityDecomposition(text::utf8(scalar));
    const std::size_t slash = parts.find("\u2044");
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    const auto numerator = text::wholeNumber<std::int64_t>(parts.substr(0, slash));
    const auto denominator =
        text::wholeNumber<std::int64_t>(parts.substr(slash + std::string_view("\u2044").size()));
    if (!numerator || !denominator) {
        return std::nullopt;
    }
    return std::pair(*numerator, *denominator);
}

bool needsReading(char32_t scalar) {
    const auto category = text::generalCategory(scalar);
    return category == text::GeneralCategory::decimalNumber ||
           (category == text::GeneralCategory::otherNumber && vulgarFractionOf(scalar));
}

bool isCommaScalar(char32_t scalar) {
    return scalar == U',' || scalar == U'，';
}

// Whether a full-width comma at `index` separates digit groups: before exactly three digits,
// and after a group of three digits that the last separator opened or after one to three
// digits that open the number (not after a comma that follows a digit: in "1234，567" the
// comma separates two numbers).
bool separatesGroups(std::u32string_view scalars, std::size_t index, std::size_t digitsBefore,
                     bool afterSeparator) {
    const auto opensNumber = [&] {
        const std::size_t runStart = index - digitsBefore;
        return runStart < 2 || !isCommaScalar(scalars[runStart - 1]) ||
               !text::decimalDigitValue(scalars[runStart - 2]);
    };
    const bool groupBefore = afterSeparator
                                 ? digitsBefore == 3
                                 : digitsBefore >= 1 && digitsBefore <= 3 && opensNumber();
    return groupBefore && isDigitScalar(scalars, index + 1) && isDigitScalar(scalars, index + 2) &&
           isDigitScalar(scalars, index + 3) && !isDigitScalar(scalars, index + 4);
}

bool isCurrencySign(char32_t scalar) {
    return std::u32string_view(U"¥￥$€£").find(scalar) != std::u32string_view::npos;
}

// The text as the rewrites read it, in one pass: each decimal digit of any script as its
// ASCII digit; a full-width comma between digit groups as ","; a minus sign (hyphen-minus or
// U+2212) that starts a number (an amount, a fraction) as "负"; a number's bare decimal point with
// the "0" it leaves unsaid (".5" is 0.5); a currency sign written after an amount moved before it
// ("5€" is €5), where the amount rewrites look for it; and a vulgar fraction as its reading, joined
// by "又" to a whole number written before it ("1½" is 1又二分之一).
std::string preparedForReading(std::u32string_view scalars) {
    constexpr std::size_t noNumber = std::string::npos;
    std::string prepared;
    prepared.reserve(scalars.size() * 2);
    std::size_t digitsBefore = 0;
    bool afterSeparator = false;
    bool afterSign = false;
    // Where the number being written (digits with the commas and points between them) starts.
    std::size_t numberStart = noNumber;
    for (std::size_t index = 0; index < scalars.size(); ++index) {
        const char32_t scalar = scalars[index];
        const bool signBefore = std::exchange(afterSign, false);
        if (const auto digit = text::decimalDigitValue(scalar)) {
            if (numberStart == noNumber) {
                numberStart = prepared.size();
            }
            prepared += static_cast<char>('0' + *digit);
            ++digitsBefore;
            continue;
        }
        const std::size_t digits = std::exchange(digitsBefore, 0);
        const bool chained = std::exchange(afterSeparator, false);
        const bool digitFollows = isDigitScalar(scalars, index + 1);
        const bool pointAndDigitFollow = index + 1 < scalars.size() && scalars[index + 1] == U'.' &&
                                         isDigitScalar(scalars, index + 2);
        if (scalar == U'，' && separatesGroups(scalars, index, digits, chained)) {
            prepared += ',';
            afterSeparator = true;
            continue;
        }
        if ((scalar == U',' || scalar == U'.') && digits > 0 && digitFollows) {
            prepared += static_cast<char>(scalar);
            continue;
        }
        const std::size_t amountStart = std::exchange(numberStart, noNumber);
        // A minus sign stands before the digits, a bare point, a currency sign or a vulgar
        // fraction ("-5", "-.5", "-€5", "-½").
        const bool minusSign =
            (scalar == U'-' || scalar == U'\u2212') &&
            (digitFollows || pointAndDigitFollow ||
             (index + 1 < scalars.size() &&
              ((isCurrencySign(scalars[index + 1]) && isDigitScalar(scalars, index + 2)) ||
               vulgarFractionOf(scalars[index + 1]))));
        const bool barePoint = scalar == U'.' && digitFollows;
        const bool startsNumber =
            (minusSign || barePoint) &&
            (signBefore ||
             startsNumberAfter(index == 0 ? std::nullopt : std::optional(scalars[index - 1])));
        if (startsNumber && minusSign) {
            prepared += "负";
            afterSign = true;
        } else if (startsNumber) {
            numberStart = prepared.size();
            prepared += "0.";
        } else if (isCurrencySign(scalar) && digits > 0 && !digitFollows && !pointAndDigitFollow) {
            prepared.insert(amountStart, text::utf8(scalar));
        } else if (const auto vulgar = vulgarFractionOf(scalar)) {
            if (digits > 0) {
                prepared += "又";
            }
            prepared += cardinal(vulgar->second) + "分之" + cardinal(vulgar->first);
        } else {
            prepared += text::utf8(scalar);
        }
    }
    return prepared;
}

// A pipeline entry with its pattern compiled once.
struct CompiledEntry {
    platform::text::RegularExpression expression;
    Transform transform;
};

const std::vector<CompiledEntry>& compiledPipeline() {
    static const std::vector<CompiledEntry> compiled = [] {
        std::vector<CompiledEntry> entries;
        for (const auto& [pattern, transform] : pipeline()) {
            entries.push_back({compiledPattern(pattern), transform});
        }
        return entries;
    }();
    return compiled;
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
    for (std::size_t index = groups.size(); index-- > 0;) {
        const int group = groups[index];
        if (group == 0) {
            continue;
        }
        if (wroteHigherGroup && group < 1000) {
            reading += hanziDigits[0];
        }
        reading += fourDigitChunk(group, !wroteHigherGroup);
        reading += groupUnits[index];
        wroteHigherGroup = true;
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

}  // namespace

const std::vector<PipelineEntry>& pipeline() {
    static const std::vector<PipelineEntry> entries = {
        {R"((\d{4})年(\d{1,2})月(\d{1,2})[日号])", &fullDate},
        {R"((\d{4})年(\d{1,2})月)", &yearAndMonth},
        {R"((\d{4})[-/](\d{1,2})[-/](\d{1,2})\b)", &fullDate},
        {R"((\d{4})年)", &yearAlone},
        {R"((\d{1,2}):(\d{2}):(\d{2}))", &timeWithSeconds},
        {R"((\d{1,2}):(\d{2}))", &timeOfDay},
        // An amount's integer part may have digit-group commas ("1,000", not "1,0000"); the
        // readers drop them.
        {R"([¥￥]((?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)(?:\.\d+)?))", &yuan},
        {R"(\$((?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)(?:\.\d+)?))", &dollars},
        {R"(€((?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)(?:\.\d+)?))", &euros},
        {R"(£((?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)(?:\.\d+)?))", &pounds},
        // A match of these three never starts inside a run of digits (where it would fail
        // whenever the run's start failed), nor a percentage or a decimal inside a grouped
        // number, and saying so keeps a long run from being searched again from each of its
        // digits or groups.
        {R"((?<!\d)(?<!\d,)((?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)(?:\.\d+)?)[%％])", &percentage},
        {R"((?<!\d)(\d+)/(\d+))", &fraction},
        {R"((?<!\d)(?<!\d,)(?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)\.\d+)", &decimalNumber},
        {R"(\d{1,3}(?:,\d{3})+(?!\d)|\d+)", &integerNumber},
    };
    return entries;
}

platform::text::RegularExpression compiledPattern(std::string_view pattern) {
    try {
        return platform::text::RegularExpression(pattern);
    } catch (const std::invalid_argument&) {
        AppLogger("MandarinG2P")
            .fault("MandarinNumberNormalizer: invalid regex " + std::string(pattern));
        std::abort();
    }
}

std::string normalize(std::string_view source) {
    // Every rewrite starts at a decimal digit or a vulgar fraction, so text without one is left
    // as it is.
    const std::u32string scalars = text::unicodeScalars(source);
    if (std::none_of(scalars.begin(), scalars.end(), needsReading)) {
        return text::repairedUTF8(source);
    }
    std::string normalized = preparedForReading(scalars);
    for (const auto& [expression, transform] : compiledPipeline()) {
        normalized = apply(expression, transform, normalized);
    }
    // What the rewrites leave (a run beyond 64 bits, digits of another script given to
    // `intToHanzi`) is read too, so that no digit reaches the phonemizer.
    static const platform::text::RegularExpression digitRun = compiledPattern(R"(\d+)");
    return apply(digitRun, &leftoverDigits, normalized);
}

std::string apply(const platform::text::RegularExpression& expression, Transform transform,
                  std::string_view source) {
    const auto matches = expression.matches(source);
    if (matches.empty()) {
        return std::string(source);
    }
    std::string output;
    output.reserve(source.size() * 2);
    Captures captures;
    std::size_t copiedUpTo = 0;
    for (const auto& match : matches) {
        output.append(source, copiedUpTo, match.range.offset - copiedUpTo);
        captures.assign(1, source.substr(match.range.offset, match.range.length));
        for (const auto& group : match.groups) {
            captures.push_back(group ? source.substr(group->offset, group->length)
                                     : std::string_view());
        }
        output += transform(captures);
        copiedUpTo = match.range.end();
    }
    output.append(source, copiedUpTo);
    return output;
}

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

std::string intToHanzi(std::string_view source) {
    if (const auto value = text::wholeNumberAllowingPlus<std::int64_t>(source)) {
        return cardinal(*value);
    }
    return std::string(source);
}

std::string digitString(std::string_view source) {
    std::string reading;
    for (const char32_t scalar : text::unicodeScalars(source)) {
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

}  // namespace sonavex::MandarinNumberNormalizer
