#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Sonavex/TTS/Shared/SayAsInterpreter.h"

namespace sonavex::Numbers::EnglishNumberWords {

namespace {

// The most digits of a number the number words name: 999,999,999,999,999,999.
constexpr std::size_t mostNamedDigits = 18;

// The names of the parts of a whole from halves to tenths, one and many; smaller parts are
// named by their ordinal.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> partNames = {{
    {"half", "halves"},
    {"third", "thirds"},
    {"quarter", "quarters"},
    {"fifth", "fifths"},
    {"sixth", "sixths"},
    {"seventh", "sevenths"},
    {"eighth", "eighths"},
    {"ninth", "ninths"},
    {"tenth", "tenths"},
}};

// The words with their last word in the plural: "nineties", "thousands".
std::string pluralOfLastWord(std::string words) {
    if (words.ends_with('y')) {
        words.replace(words.size() - 1, 1, "ies");
    } else {
        words += 's';
    }
    return words;
}

}  // namespace

std::string sayAs(std::string_view content, std::string_view kind,
                  std::optional<std::string_view> format) {
    std::string words = SayAsInterpreter::interpret(content, kind, format);
    std::ranges::replace(words, '-', ' ');
    return words;
}

std::string cardinal(std::string_view digits) {
    // From 10^18 up the say-as reading is one word per digit too; said here without its
    // pattern for decimals, whose matching costs more per digit the longer the number.
    if (digits.size() > mostNamedDigits && !digits.starts_with('0')) {
        return digitByDigit(digits);
    }
    return sayAs(digits, "cardinal");
}

std::string digitByDigit(std::string_view digits) {
    return sayAs(digits, "digits");
}

std::string wholeNumber(std::string_view digits) {
    return digits.size() > 1 && digits.front() == '0' ? digitByDigit(digits) : cardinal(digits);
}

std::string ordinal(std::string_view digits) {
    return sayAs(digits, "ordinal");
}

std::string year(std::string_view digits) {
    return sayAs(digits, "year");
}

std::string_view ordinalSuffix(std::string_view digits) {
    const int last = digits.empty() ? 0 : digits.back() - '0';
    const int tens = digits.size() < 2 ? 0 : digits[digits.size() - 2] - '0';
    if (tens == 1) {
        return "th";
    }
    switch (last) {
        case 1:
            return "st";
        case 2:
            return "nd";
        case 3:
            return "rd";
        default:
            return "th";
    }
}

std::optional<std::string> decade(std::string_view digits) {
    const bool shaped = (digits.size() == 2 || digits.size() == 4) && digits.back() == '0';
    if (!shaped || digits.find_first_not_of('0') == std::string_view::npos) {
        return std::nullopt;
    }
    return pluralOfLastWord(digits.size() == 4 ? year(digits) : cardinal(digits));
}

std::string fraction(std::int64_t numerator, std::int64_t denominator, bool afterWhole) {
    std::string one;
    std::string many;
    if (denominator >= 2 && denominator <= 10) {
        const auto& names = partNames[static_cast<std::size_t>(denominator - 2)];
        one = names.first;
        many = names.second;
        if (afterWhole && numerator == 1) {
            return (one.front() == 'e' ? "an " : "a ") + one;
        }
    } else {
        one = ordinal(std::to_string(denominator));
        many = one + "s";
    }
    return cardinal(std::to_string(numerator)) + " " + (numerator == 1 ? one : many);
}

}  // namespace sonavex::Numbers::EnglishNumberWords
