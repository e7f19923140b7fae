#include "Sonavex/TTS/FrontEnd/RomanceNumberNormalizer.h"

#include <array>
#include <optional>
#include <vector>

#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/RegularExpression.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::RomanceNumberNormalizer {

namespace {

namespace text = platform::text;

constexpr std::int64_t largestReadValue = 999'999'999'999;

constexpr std::array<std::string_view, 30> spanishUnits = {
    "cero",         "un",          "dos",        "tres",        "cuatro",     "cinco",
    "seis",         "siete",       "ocho",       "nueve",       "diez",       "once",
    "doce",         "trece",       "catorce",    "quince",      "dieciséis",  "diecisiete",
    "dieciocho",    "diecinueve",  "veinte",     "veintiún",    "veintidós",  "veintitrés",
    "veinticuatro", "veinticinco", "veintiséis", "veintisiete", "veintiocho", "veintinueve"};
// By the tens digit; 0 to 2 never read from here.
constexpr std::array<std::string_view, 10> spanishTens = {
    "", "", "", "treinta", "cuarenta", "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
// By the hundreds digit.
constexpr std::array<std::string_view, 10> spanishHundreds = {
    "",           "ciento",      "doscientos",  "trescientos", "cuatrocientos",
    "quinientos", "seiscientos", "setecientos", "ochocientos", "novecientos"};
constexpr std::array<std::string_view, 20> frenchUnits = {
    "zéro",     "un",     "deux",  "trois",    "quatre",   "cinq",    "six",
    "sept",     "huit",   "neuf",  "dix",      "onze",     "douze",   "treize",
    "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
// By the tens digit; 0, 1 and 7 to 9 never read from here.
constexpr std::array<std::string_view, 7> frenchTens = {
    "", "", "vingt", "trente", "quarante", "cinquante", "soixante"};

// What sets the two languages apart when numbers are read.
struct LanguageForms {
    const text::RegularExpression& numberPattern;
    bool (*isGroupSeparator)(char32_t);
    std::string_view zero;
    std::string_view decimalSeparatorWord;
    std::string_view percentWords;
    std::string (*cardinal)(std::int64_t);
    // The word of each digit, for fractions read digit by digit.
    std::string_view (*digitWord)(int);
};

bool isSpanishGroupSeparator(char32_t scalar) {
    return scalar == U'.';
}

bool isFrenchGroupSeparator(char32_t scalar) {
    return scalar == U'.' || scalar == U' ' || scalar == U'\u00A0' || scalar == U'\u202F';
}

std::string_view spanishDigitWord(int digit) {
    return spanishUnits[static_cast<std::size_t>(digit)];
}

std::string_view frenchDigitWord(int digit) {
    return frenchUnits[static_cast<std::size_t>(digit)];
}

const LanguageForms& formsOf(Language language) {
    // A grouped number (whole groups of three after the first one to three digits, then an
    // optional comma fraction) or a run of digits with at most one comma or point part; each
    // with its percent sign.
    static const text::RegularExpression spanishPattern(
        R"(\d{1,3}(?:[.]\d{3})+(?:,\d+)?%?|\d+(?:[,.]\d+)?%?)");
    static const text::RegularExpression frenchPattern(
        R"(\d{1,3}(?:[.\u00A0\u202F ]\d{3})+(?:,\d+)?(?:[\u00A0\u202F ]?%)?)"
        R"(|\d+(?:[,.]\d+)?(?:[\u00A0\u202F ]?%)?)");
    static const LanguageForms spanishForms{
        spanishPattern, &isSpanishGroupSeparator, "cero", " coma ", " por ciento",
        &spanish,       &spanishDigitWord};
    static const LanguageForms frenchForms{
        frenchPattern, &isFrenchGroupSeparator, "zéro", " virgule ", " pour cent",
        &french,       &frenchDigitWord};
    return language == Language::spanish ? spanishForms : frenchForms;
}

bool isDigit(char32_t scalar) {
    return text::decimalDigitValue(scalar).has_value();
}

// One to three digits, then one or more groups of a separator and three digits, and nothing
// else: a thousands-grouped integer.
bool isGroupedInteger(std::u32string_view scalars, bool (*isGroupSeparator)(char32_t)) {
    std::size_t leading = 0;
    while (leading < scalars.size() && isDigit(scalars[leading])) {
        ++leading;
    }
    if (leading < 1 || leading > 3 || leading == scalars.size()) {
        return false;
    }
    for (std::size_t index = leading; index < scalars.size(); index += 4) {
        if (index + 4 > scalars.size() || !isGroupSeparator(scalars[index]) ||
            !isDigit(scalars[index + 1]) || !isDigit(scalars[index + 2]) ||
            !isDigit(scalars[index + 3])) {
            return false;
        }
    }
    return true;
}

// The value of an integer part: its numeric characters as one 64-bit integer.
std::optional<std::int64_t> integerValue(std::u32string_view scalars) {
    std::u32string numeric;
    for (const char32_t scalar : scalars) {
        if (text::hasNumericType(scalar)) {
            numeric += scalar;
        }
    }
    return text::wholeNumber<std::int64_t>(text::utf8(numeric));
}

// One digit word per decimal digit, the group separators between them dropped.
std::string digitWords(std::u32string_view scalars, const LanguageForms& forms) {
    std::string words;
    for (const char32_t scalar : scalars) {
        if (const auto digit = text::decimalDigitValue(scalar)) {
            if (!words.empty()) {
                words += ' ';
            }
            words += forms.digitWord(*digit);
        }
    }
    return words;
}

// The fraction's words: each leading zero, then the rest as one number, or digit by digit when
// it is none (too long, or digits of another script), so that no digit goes unread.
std::string fractionWords(std::u32string_view fraction, const LanguageForms& forms) {
    std::string words;
    const auto appendWord = [&words](std::string_view word) {
        if (!words.empty()) {
            words += ' ';
        }
        words += word;
    };
    std::size_t zeros = 0;
    while (zeros < fraction.size() && fraction[zeros] == U'0') {
        appendWord(forms.zero);
        ++zeros;
    }
    const std::u32string_view rest = fraction.substr(zeros);
    if (rest.empty()) {
        return words;
    }
    if (const auto value = text::wholeNumber<std::int64_t>(text::utf8(rest))) {
        appendWord(forms.cardinal(*value));
        return words;
    }
    appendWord(digitWords(rest, forms));
    return words;
}

}  // namespace

std::string normalize(std::string_view source, Language language) {
    const std::string repaired = text::repairedUTF8(source);
    const auto matches = formsOf(language).numberPattern.matches(repaired);
    if (matches.empty()) {
        return repaired;
    }
    std::string output;
    output.reserve(repaired.size() * 3);
    std::size_t copiedUpTo = 0;
    for (const auto& match : matches) {
        output.append(repaired, copiedUpTo, match.range.offset - copiedUpTo);
        output += read(std::string_view(repaired).substr(match.range.offset, match.range.length),
                       language);
        copiedUpTo = match.range.end();
    }
    output.append(repaired, copiedUpTo);
    return output;
}

std::string read(std::string_view token, Language language) {
    const LanguageForms& forms = formsOf(language);
    const std::u32string scalars = text::unicodeScalars(token);
    std::u32string_view number = scalars;
    const bool isPercentage = number.ends_with(U'%');
    if (isPercentage) {
        number.remove_suffix(1);
        while (!number.empty() && text::isWhiteSpace(number.back())) {
            number.remove_suffix(1);
        }
    }
    std::u32string_view integerPart = number;
    std::u32string_view fraction;
    std::size_t separator = number.find(U',');
    if (separator == std::u32string_view::npos &&
        !isGroupedInteger(number, forms.isGroupSeparator)) {
        separator = number.find(U'.');
    }
    if (separator != std::u32string_view::npos) {
        integerPart = number.substr(0, separator);
        fraction = number.substr(separator + 1);
    }
    const auto value = integerValue(integerPart);
    // Beyond the words (or in digits of another script) the integer part is read digit by
    // digit, so that no digit reaches a front end, which would drop it.
    std::string words = value && *value <= largestReadValue ? forms.cardinal(*value)
                                                            : digitWords(integerPart, forms);
    if (!fraction.empty()) {
        words += forms.decimalSeparatorWord;
        words += fractionWords(fraction, forms);
    }
    if (isPercentage) {
        words += forms.percentWords;
    }
    return words;
}

std::string spanish(std::int64_t value) {
    if (value < 1000) {
        return spanishBelowThousand(static_cast<int>(value));
    }
    if (value < 1'000'000) {
        const std::int64_t thousands = value / 1000;
        std::string words =
            thousands == 1 ? "mil" : spanishBelowThousand(static_cast<int>(thousands)) + " mil";
        if (value % 1000 > 0) {
            words += " " + spanishBelowThousand(static_cast<int>(value % 1000));
        }
        return words;
    }
    const std::int64_t millions = value / 1'000'000;
    std::string words = millions == 1 ? "un millón" : spanish(millions) + " millones";
    if (value % 1'000'000 > 0) {
        words += " " + spanish(value % 1'000'000);
    }
    return words;
}

std::string spanishBelowThousand(int value) {
    if (value == 100) {
        return "cien";
    }
    std::string words;
    if (value >= 100) {
        words = spanishHundreds[static_cast<std::size_t>(value / 100)];
    }
    const int belowHundred = value % 100;
    if (value == 0 || belowHundred > 0) {
        if (!words.empty()) {
            words += ' ';
        }
        if (belowHundred <= 29) {
            words += spanishUnits[static_cast<std::size_t>(belowHundred)];
        } else {
            words += spanishTens[static_cast<std::size_t>(belowHundred / 10)];
            if (belowHundred % 10 > 0) {
                words += " y ";
                words += spanishUnits[static_cast<std::size_t>(belowHundred % 10)];
            }
        }
    }
    return words;
}

std::string french(std::int64_t value) {
    if (value < 1000) {
        return frenchBelowThousand(static_cast<int>(value));
    }
    if (value < 1'000'000) {
        const std::int64_t thousands = value / 1000;
        const int rest = static_cast<int>(value % 1000);
        std::string words =
            thousands == 1 ? "mille" : frenchBelowThousand(static_cast<int>(thousands)) + " mille";
        if (rest == 1 && value < 2000) {
            words += " et un";
        } else if (rest > 0) {
            words += " " + frenchBelowThousand(rest);
        }
        return words;
    }
    const auto largeUnit = [](std::int64_t number, std::int64_t unit, std::string_view one,
                              std::string_view many) {
        const std::int64_t count = number / unit;
        std::string words = count == 1 ? std::string(one) : french(count) + std::string(many);
        if (number % unit > 0) {
            words += " " + french(number % unit);
        }
        return words;
    };
    if (value < 1'000'000'000) {
        return largeUnit(value, 1'000'000, "un million", " millions");
    }
    return largeUnit(value, 1'000'000'000, "un milliard", " milliards");
}

std::string frenchBelowThousand(int value) {
    const int hundreds = value / 100;
    const int belowHundred = value % 100;
    std::string words;
    if (hundreds == 1) {
        words = "cent";
    } else if (hundreds > 1) {
        words = std::string(frenchUnits[static_cast<std::size_t>(hundreds)]) +
                (belowHundred == 0 ? " cents" : " cent");
    }
    if (value == 0 || belowHundred > 0) {
        if (!words.empty()) {
            words += ' ';
        }
        words += frenchBelowHundred(belowHundred);
    }
    return words;
}

std::string frenchBelowHundred(int value) {
    const int tens = value / 10;
    const int ones = value % 10;
    const auto unit = [](int index) {
        return std::string(frenchUnits[static_cast<std::size_t>(index)]);
    };
    if (value < 20) {
        return unit(value);
    }
    if (value < 70) {
        const std::string tensWord(frenchTens[static_cast<std::size_t>(tens)]);
        if (ones == 0) {
            return tensWord;
        }
        return ones == 1 ? tensWord + " et un" : tensWord + "-" + unit(ones);
    }
    if (value == 71) {
        return "soixante et onze";
    }
    if (value < 80) {
        return "soixante-" + unit(10 + ones);
    }
    if (value == 80) {
        return "quatre-vingts";
    }
    if (value < 90) {
        return "quatre-vingt-" + unit(ones);
    }
    return "quatre-vingt-" + unit(10 + ones);
}

}  // namespace sonavex::RomanceNumberNormalizer
