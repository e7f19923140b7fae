/*
 * Turns runs of digits into English words for counts, years, ordinals, fractions and money.
 * Counts, ordinals and numerators go through runWords, which parses the run as a signed 64-bit
 * value and names the digits one by one when that fails. The words come from EnglishNumberWords
 * and the currency names from EnglishUnitWords; the code here picks the reading and sets the
 * blanks.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberWords.h"

#include <algorithm>
#include <optional>

#include "Platform/Text/NumberParsing.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishUnitWords.h"

namespace sonavex::Numbers::LuxTtsNumberWords {

namespace {

namespace words = EnglishNumberWords;

std::optional<std::int64_t> valueOf(std::string_view digits) {
    return platform::text::wholeNumber<std::int64_t>(digits);
}

// The cardinal of a digit run, digit by digit when it does not fit 64 bits.
std::string runWords(std::string_view digits) {
    const std::optional<std::int64_t> value = valueOf(digits);
    return value ? cardinal(*value) : digitByDigit(digits);
}

// The words with a blank on each side, written in their own room: a long run read digit by digit
// is not copied into a second buffer as large.
std::string padded(std::string words) {
    words.insert(words.begin(), ' ');
    words += ' ';
    return words;
}

}  // namespace

std::string cardinal(std::int64_t number) {
    if (number < 0) {
        // The magnitude in unsigned arithmetic, so that the smallest value has one too.
        return "minus " + words::cardinal(0 - static_cast<std::uint64_t>(number), wording);
    }
    return words::cardinal(static_cast<std::uint64_t>(number), wording);
}

std::string ordinal(std::string_view text) {
    // A text of digits alone gives npos, which min turns into the whole length. "21st" gives 2, so
    // "twenty-one" becomes "twenty-first".
    const std::size_t digitCount = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digitCount == 0) {
        return std::string(text);
    }
    return words::ordinalOfLastWord(runWords(text.substr(0, digitCount)));
}

std::string count(std::string_view digits) {
    return padded(runWords(digits));
}

std::string groupedCount(std::string_view digits) {
    constexpr std::size_t quintillionDigits = 18;
    constexpr std::size_t mostQuintillionDigits = 3;
    // Leaves out largestScale, which in the shared wording stops the names at trillion, so that
    // the rest can say "quadrillion".
    constexpr words::Wording groupedWording{
        .tensJoiner = wording.tensJoiner,
        .scaleSeparator = wording.scaleSeparator,
    };
    const std::size_t first = digits.find_first_not_of('0');
    const std::size_t significant = first == std::string_view::npos ? 0 : digits.size() - first;
    // Leading zeros do not count towards the size. Up to 18 significant digits need no
    // quintillions, and beyond 21 the count no longer fits 64 bits and is read digit by digit.
    if (significant <= quintillionDigits ||
        significant > quintillionDigits + mostQuintillionDigits) {
        return count(digits);
    }
    // Split as text, since 21 digits overflow 64 bits while each part fits. "1500000000000000000"
    // splits after the "1", leaving 500 quadrillion as the rest.
    const std::size_t split = digits.size() - quintillionDigits;
    std::string read = runWords(digits.substr(first, split - first)) + " " +
                       std::string(*words::scaleName(Scale::quintillion));
    if (const std::uint64_t rest =
            *platform::text::wholeNumber<std::uint64_t>(digits.substr(split));
        rest > 0) {
        read.append(wording.scaleSeparator).append(words::cardinal(rest, groupedWording));
    }
    return padded(std::move(read));
}

std::string digitByDigit(std::string_view digits) {
    return words::digitByDigit(digits);
}

bool isYear(std::string_view digits) {
    const std::optional<std::int64_t> value = valueOf(digits);
    return value && *value >= 1001 && *value <= 2999;
}

std::string numberOrYear(std::string_view digits) {
    if (isYear(digits)) {
        // The dereference relies on isYear having parsed the same digits.
        return padded(words::year(static_cast<std::uint64_t>(*valueOf(digits)), wording));
    }
    return count(digits);
}

std::string fraction(std::string_view numerator, std::string_view denominator) {
    const std::optional<std::int64_t> parts = valueOf(denominator);
    const bool named = parts == 2 || parts == 4;
    // Only halves and quarters take a plural. A numerator too long to parse is an empty optional,
    // which differs from 1 and so counts as plural.
    const bool plural = named && valueOf(numerator) != 1;
    const std::string part =
        parts ? words::partName(static_cast<std::uint64_t>(*parts), plural, wording)
              : words::ordinalOfLastWord(digitByDigit(denominator));
    return " " + runWords(numerator) + " " + part + " ";
}

std::string moneyPhrase(std::string_view whole, std::string_view minor, Currency currency,
                        bool padded, MoneyCounts counts) {
    const EnglishUnitWords::CurrencyNames& names = EnglishUnitWords::currencyNames(currency);
    const auto write = [counts](std::string_view digits) {
        switch (counts) {
            case MoneyCounts::words:
                return count(digits);
            case MoneyCounts::groupedWords:
                return groupedCount(digits);
            case MoneyCounts::digits:
                break;
        }
        // Reached from MoneyCounts::digits: the digits stay as given, without blanks of their own.
        return std::string(digits);
    };
    const bool wholeZero = isAllZeros(whole);
    const bool minorZero = isAllZeros(minor);
    // The parameter hides the padded function here, so the outer blanks are added by hand. They
    // come on top of those from count: 5 and 50 in padded dollars give "  five  dollars,  fifty
    // cents ".
    std::string read = padded ? " " : "";
    if (wholeZero && minorZero) {
        read.append("zero ").append(names.many);
    }
    if (!wholeZero) {
        read.append(write(whole)).append(" ").append(isOne(whole) ? names.one : names.many);
    }
    if (!minorZero) {
        // Pounds drop the minor unit's name only after a whole part; with zero pounds the branch
        // below names the pence.
        if (currency == Currency::pound && !wholeZero) {
            read.append(" ").append(write(minor));
        } else {
            read.append(wholeZero ? "" : ", ").append(write(minor)).append(" ");
            read.append(isOne(minor) ? names.minorOne : names.minorMany);
        }
    }
    return padded ? read + " " : read;
}

}  // namespace sonavex::Numbers::LuxTtsNumberWords
