/*
 * Reads a string of digits, with or without commas, as Japanese words by splitting it at its place
 * values. hiragana cleans the input and joins the result, convert chooses a helper by the number
 * of digits, and the larger helpers name their leading part and pass the remainder to smaller
 * ones. The words all come from one table in reading. The helpers do not check the length of their
 * views, so their callers must pass exactly as many digits as each expects. Strings of more than
 * nine digits skip the place values and are read digit by digit.
 */
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseNumberReader.h"

#include <algorithm>
#include <map>
#include <vector>

namespace sonavex::JapaneseNumberReader {

namespace {

using Digits = std::string_view;
using Readings = std::vector<std::string>;

// An unknown key gives an empty string, so such a character adds nothing to the result. The
// references stay valid because both the table and the fallback are static.
const std::string& reading(std::string_view key) {
    // Hundreds and thousands whose sound changes have keys of their own, such as 300 and 8000. The
    // key 01000 is the form of one thousand used inside a longer number. The transparent
    // comparator lets find take a string_view without building a string.
    static const std::map<std::string, std::string, std::less<>> table = {
        {".", "てん"},         {"0", "ゼロ"},         {"1", "いち"},         {"2", "に"},
        {"3", "さん"},         {"4", "よん"},         {"5", "ご"},           {"6", "ろく"},
        {"7", "なな"},         {"8", "はち"},         {"9", "きゅう"},       {"10", "じゅう"},
        {"100", "ひゃく"},     {"1000", "せん"},      {"10000", "まん"},     {"100000000", "おく"},
        {"300", "さんびゃく"}, {"600", "ろっぴゃく"}, {"800", "はっぴゃく"}, {"3000", "さんぜん"},
        {"8000", "はっせん"},  {"01000", "いっせん"},
    };
    static const std::string none;
    const auto found = table.find(key);
    return found == table.end() ? none : found->second;
}

void append(Readings& readings, const Readings& more) {
    readings.insert(readings.end(), more.begin(), more.end());
}

// A leading zero is dropped, so the 05 of 1005 reads as ご. The pair 00 would read as ゼロ, and the
// callers handle it before they get here.
Readings two(Digits digits) {
    if (digits[0] == '0') {
        return {reading(digits.substr(1, 1))};
    }
    if (digits == "10") {
        return {reading("10")};
    }
    if (digits[0] == '1') {
        return {reading("10"), reading(digits.substr(1, 1))};
    }
    if (digits[1] == '0') {
        return {reading(digits.substr(0, 1)), reading("10")};
    }
    return {reading(digits.substr(0, 1)), reading("10"), reading(digits.substr(1, 1))};
}

// Needs a non-zero first digit, which the callers ensure; 0 would be read as ゼロひゃく.
Readings three(Digits digits) {
    Readings readings;
    switch (digits[0]) {
        case '1':
            readings.push_back(reading("100"));
            break;
        case '3':
            readings.push_back(reading("300"));
            break;
        case '6':
            readings.push_back(reading("600"));
            break;
        case '8':
            readings.push_back(reading("800"));
            break;
        default:
            readings = {reading(digits.substr(0, 1)), reading("100")};
    }
    if (digits[1] == '0' && digits[2] == '0') {
        return readings;
    }
    if (digits[1] != '0') {
        append(readings, two(digits.substr(1)));
    } else {
        readings.push_back(reading(digits.substr(2, 1)));
    }
    return readings;
}

// Accepts leading zeros, since it also reads the inner groups of longer numbers: 0305 goes to
// three as 305. A group of 0000 gives no words, so 10000 ends after まん.
Readings four(Digits digits, bool standalone) {
    if (digits == "0000") {
        return {};
    }
    const Digits significant =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (significant.size() == 3) {
        return three(significant);
    }
    if (significant.size() == 2) {
        return two(significant);
    }
    if (significant.size() == 1) {
        return {reading(significant)};
    }
    Readings readings;
    switch (digits[0]) {
        case '1':
            // 1000 alone is せん, while 10001000 is いっせんまんいっせん, both of its groups being read with
            // standalone false.
            readings.push_back(reading(standalone ? "1000" : "01000"));
            break;
        case '3':
            readings.push_back(reading("3000"));
            break;
        case '8':
            readings.push_back(reading("8000"));
            break;
        default:
            readings = {reading(digits.substr(0, 1)), reading("1000")};
    }
    if (digits.substr(1) == "000") {
        return readings;
    }
    // 2045 passes 45 to two, and 2345 passes 345 to three, which must not get a leading zero.
    append(readings, digits[1] == '0' ? two(digits.substr(2)) : three(digits.substr(1)));
    return readings;
}

// Five to nine digits: the man (and oku) groups, then the last four digits.
Readings longNumber(Digits digits) {
    const std::size_t headSize = digits.size() - 4;
    const Digits head = digits.substr(0, headSize);
    Readings readings;
    switch (headSize) {
        case 1:
            readings.push_back(reading(head));
            break;
        case 2:
            readings = two(head);
            break;
        case 3:
            readings = three(head);
            break;
        case 4:
            readings = four(head, false);
            break;
        default: {
            // For 123456789 the head is 12345: 1 counts the おく, 2345 the まん, and 6789 is left for
            // the last step. For 100000000 this group is 0000, so まん is left out and the result is
            // いちおく.
            const Digits man = head.substr(1, 4);
            readings = {reading(head.substr(0, 1)), reading("100000000")};
            append(readings, four(man, false));
            if (man != "0000") {
                readings.push_back(reading("10000"));
            }
        }
    }
    if (headSize <= 4) {
        readings.push_back(reading("10000"));
    }
    append(readings, four(digits.substr(headSize), false));
    return readings;
}

Readings convert(Digits digits) {
    switch (digits.size()) {
        case 1:
            return {reading(digits)};
        case 2:
            return two(digits);
        case 3:
            return three(digits);
        case 4:
            return four(digits, true);
        default:
            return longNumber(digits);
    }
}

}  // namespace

std::string hiragana(std::string_view text) {
    std::string digits(text);
    std::erase(digits, ',');
    std::string result;
    // Leading zeros still count here, so 0000000005 is read digit by digit, zeros included.
    if (digits.size() > 9) {
        for (const char digit : digits) {
            result += reading(std::string_view(&digit, 1));
        }
        return result;
    }
    Digits number(digits);
    // Keeps the last digit even if it is zero: 007 becomes 7, and 000 becomes 0, read as ゼロ.
    while (number.size() > 1 && number.front() == '0') {
        number.remove_prefix(1);
    }
    // Empty input, or commas alone, must stop here: convert would send it to longNumber, where
    // size() - 4 wraps around.
    if (number.empty()) {
        return result;
    }
    // Readings are whole words joined without the separators a spoken form would carry.
    for (const std::string& part : convert(number)) {
        result += part;
    }
    std::erase(result, ' ');
    return result;
}

}  // namespace sonavex::JapaneseNumberReader
