#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"

#include <algorithm>

namespace sonavex::Numbers {

namespace numbers_said_apart {
namespace {

std::string_view withoutLeadingZeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

bool isBlankOrHyphen(char byte) {
    return byte == ' ' || byte == '-';
}

std::string_view trimmed(std::string_view words) {
    const std::size_t first = words.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return words.substr(first, words.find_last_not_of(' ') - first + 1);
}

bool isOneWord(std::string_view words) {
    const std::string_view word = trimmed(words);
    for (const char byte : word) {
        if (isBlankOrHyphen(byte)) {
            return false;
        }
    }
    return !word.empty();
}

// Whether the amount has a year's shape that a language saying years in pairs says so: four
// digits from 1001 to 2099 written plainly, that no noun makes a count and no zero a code.
bool saidInPairs(const Amount& amount, const NumberRunOn& runOn) {
    const Quantity& quantity = amount.quantity;
    const std::string_view digits = quantity.whole;
    return runOn.yearsSaidInPairs && !amount.code && !amount.countsNoun && !quantity.grouped &&
           !quantity.fraction && digits.size() == 4 &&
           ((digits.starts_with('1') && digits != "1000") || digits.starts_with("20"));
}

}  // namespace
}  // namespace numbers_said_apart

bool heardAsOneNumber(std::string_view digits, std::string_view next, const NumberRunOn& runOn) {
    using namespace numbers_said_apart;
    const std::string_view first = withoutLeadingZeros(digits);
    const std::string_view second = withoutLeadingZeros(next);
    if (first.empty() || second.empty()) {
        return false;
    }
    // The second said as the first one's lower digits ("forty" "three", "one hundred" "five").
    if (takesAsLowerDigits(first, second, runOn.tenTakesADigit)) {
        return true;
    }
    // The words the first ends with: those of its lowest group, below its scale word ("seventy"
    // of "seven thousand seventy"), or the whole where it has no scale word.
    const std::string_view lowest =
        first.size() > runOn.groupDigits
            ? withoutLeadingZeros(first.substr(first.size() - runOn.groupDigits))
            : first;
    // The second's leading group said as the first's lower digits before its scale word, where
    // the first counts less than that scale, or as the lower digits of the words the first ends
    // with ("twenty" "one thousand two hundred", "two hundred" "five thousand", "seventy" "seven
    // thousand", 二十 一万).
    if (second.size() > runOn.groupDigits) {
        const std::size_t leading = (second.size() - 1) % runOn.groupDigits + 1;
        const std::string_view group = second.substr(0, leading);
        if ((first.size() <= second.size() - leading &&
             takesAsLowerDigits(first, group, runOn.tenTakesADigit)) ||
            (!lowest.empty() && takesAsLowerDigits(lowest, group, runOn.tenTakesADigit))) {
            return true;
        }
    }
    // Tens before a hundred's count ("eighty" "one hundred thirty-two").
    if (runOn.hundredsCountedPastNine && second.size() == 3) {
        const std::string_view tens = withoutLeadingZeros(
            lowest.substr(lowest.size() - std::min<std::size_t>(2, lowest.size())));
        if (!tens.empty() && takesAsLowerDigits(tens, second.substr(0, 1), runOn.tenTakesADigit)) {
            return true;
        }
    }
    // A bare hundred after a digit, a bare thousand after a number below it («trois» «cent dix»,
    // «vingt» «mille», «mille dix» «mille un»).
    if (runOn.bareHundredAndThousand && second.front() == '1' && !lowest.empty() &&
        ((second.size() == 3 && lowest.size() == 1) ||
         (second.size() == 4 && lowest.size() <= 3))) {
        return true;
    }
    // A teen after sixty or eighty («soixante» «dix-sept»).
    return runOn.sixtyAndEightyTakeTeens && second.size() == 2 && second.front() == '1' &&
           (first.ends_with("60") || first.ends_with("80"));
}

bool heardAsOneNumber(const Quantity& first, const Quantity& second, const NumberRunOn& runOn) {
    return first.decimals.has_value() || heardAsOneNumber(first.whole, second.whole, runOn);
}

bool heardAsOneNumber(const Amount& first, const Amount& second, const NumberRunOn& runOn) {
    using numbers_said_apart::saidInPairs;
    if (first.code || heardAsOneNumber(first.quantity, second.quantity, runOn)) {
        return true;
    }
    // A year said in pairs ends with its last pair, which after "oh" takes any digit as another
    // ("ten oh one" "one"), and a second so opens with its first pair.
    const std::string_view firstDigits = first.quantity.whole;
    const std::string_view secondDigits = second.quantity.whole;
    if (saidInPairs(first, runOn) && !first.quantity.decimals) {
        const std::string_view lastPair = firstDigits.substr(2);
        if ((lastPair.front() == '0' && lastPair != "00") ||
            heardAsOneNumber(lastPair, secondDigits, runOn)) {
            return true;
        }
    }
    return saidInPairs(second, runOn) &&
           heardAsOneNumber(firstDigits, secondDigits.substr(0, 2), runOn);
}

bool markMayStandBetween(std::string_view firstWords, std::string_view secondWords,
                         bool heardAsOne) {
    using numbers_said_apart::isOneWord;
    return !heardAsOne && isOneWord(firstWords) && isOneWord(secondWords);
}

ApartForms apartForms(const Range& range, const NumberForm& form) {
    const ApartMark mark = *range.apart;
    return {.first = {.start = form.start,
                      .end = mark.start,
                      .value = range.from,
                      .afterLetter = form.afterLetter},
            .second = {.start = mark.end, .end = form.end, .value = range.to}};
}

}  // namespace sonavex::Numbers
