#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"

namespace sonavex::Numbers {

namespace numbers_said_apart {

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
    // The second's leading group said as the first one's lower digits before its scale word, where
    // the first counts less than that scale ("twenty" "one thousand two hundred", "two hundred"
    // "five thousand", 二十 一万).
    if (second.size() > runOn.groupDigits) {
        const std::size_t leading = (second.size() - 1) % runOn.groupDigits + 1;
        if (first.size() <= second.size() - leading &&
            takesAsLowerDigits(first, second.substr(0, leading), runOn.tenTakesADigit)) {
            return true;
        }
    }
    // A bare hundred after a digit, a bare thousand after a number below it («trois» «cent dix»,
    // «vingt» «mille»).
    if (runOn.bareHundredAndThousand && second.front() == '1' &&
        ((second.size() == 3 && first.size() == 1) || (second.size() == 4 && first.size() <= 3))) {
        return true;
    }
    // A teen after sixty or eighty («soixante» «dix-sept»).
    return runOn.sixtyAndEightyTakeTeens && second.size() == 2 && second.front() == '1' &&
           (first.ends_with("60") || first.ends_with("80"));
}

bool heardAsOneNumber(const Quantity& first, const Quantity& second, const NumberRunOn& runOn) {
    return first.decimals.has_value() || heardAsOneNumber(first.whole, second.whole, runOn);
}

bool markMayStandBetween(std::string_view firstWords, std::string_view secondWords,
                         bool heardAsOne) {
    using numbers_said_apart::isOneWord;
    return !heardAsOne && isOneWord(firstWords) && isOneWord(secondWords);
}

}  // namespace sonavex::Numbers
