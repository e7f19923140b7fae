#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberWords.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "Platform/System/PagePopulation.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

namespace sonavex::Numbers::JapaneseNumberWords {

namespace {

using Digits = std::string_view;
using Readings = std::vector<std::string>;

const std::string& reading(std::string_view key) {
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

// The reading of a character on its own (a digit, or the point), looked up in a table of every
// byte built once; none for any other.
std::string_view characterReading(char character) {
    static const std::array<std::string_view, 256> readings = [] {
        std::array<std::string_view, 256> table{};
        for (std::size_t byte = 0; byte < table.size(); ++byte) {
            const auto alone = static_cast<char>(byte);
            table[byte] = reading(std::string_view(&alone, 1));
        }
        return table;
    }();
    return readings[static_cast<unsigned char>(character)];
}

// The longest reading of a character on its own: きゅう.
constexpr std::size_t longestCharacterReading = 9;

// The bytes of the readings of the characters, each on its own.
std::size_t digitByDigitLength(std::string_view digits) {
    std::size_t length = 0;
    for (const char digit : digits) {
        length += characterReading(digit).size();
    }
    return length;
}

void append(Readings& readings, const Readings& more) {
    readings.insert(readings.end(), more.begin(), more.end());
}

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
    append(readings, digits[1] == '0' ? two(digits.substr(2)) : three(digits.substr(1)));
    return readings;
}

// The last word of a count before ちょう, which doubles the consonant after いち, はち and
// じゅう: いっちょう, はっちょう, じゅっちょう.
void assimilateBeforeCho(Readings& readings) {
    static const std::map<std::string, std::string, std::less<>> doubled = {
        {"いち", "いっ"}, {"はち", "はっ"}, {"じゅう", "じゅっ"}};
    if (readings.empty()) {
        return;
    }
    if (const auto found = doubled.find(readings.back()); found != doubled.end()) {
        readings.back() = found->second;
    }
}

// The last word of a count before けい, which doubles the consonant after いち, ろく, はち,
// じゅう and ひゃく: いっけい, ろっけい, はっけい, じゅっけい, ひゃっけい.
void assimilateBeforeKei(Readings& readings) {
    static const std::map<std::string, std::string, std::less<>> doubled = {{"いち", "いっ"},
                                                                            {"ろく", "ろっ"},
                                                                            {"はち", "はっ"},
                                                                            {"じゅう", "じゅっ"},
                                                                            {"ひゃく", "ひゃっ"}};
    if (readings.empty()) {
        return;
    }
    if (const auto found = doubled.find(readings.back()); found != doubled.end()) {
        readings.back() = found->second;
    }
}

// Five to twenty-four digits: the gai, kei, chou, oku and man groups of four digits, each with
// its unit and none when all its digits are zero, then the last four digits.
Readings longNumber(Digits digits) {
    // The units past oku stand outside the table of readings, which holds what every number up
    // to nine digits uses.
    static const std::array<std::string, 5> units = {"がい", "けい", "ちょう", reading("100000000"),
                                                     reading("10000")};
    constexpr std::size_t chouLeft = 3;
    constexpr std::size_t keiLeft = 4;
    Readings readings;
    const std::size_t groupEnd = digits.size() - 4;
    std::size_t groupStart = 0;
    for (std::size_t unitsLeft = (groupEnd + 3) / 4; unitsLeft > 0; --unitsLeft) {
        const std::size_t end = groupEnd - (unitsLeft - 1) * 4;
        const Digits value = digits.substr(groupStart, end - groupStart);
        groupStart = end;
        if (value.find_first_not_of('0') == Digits::npos) {
            continue;
        }
        append(readings, four(value, false));
        if (unitsLeft == chouLeft) {
            assimilateBeforeCho(readings);
        } else if (unitsLeft == keiLeft) {
            assimilateBeforeKei(readings);
        }
        readings.push_back(units[units.size() - unitsLeft]);
    }
    append(readings, four(digits.substr(groupEnd), false));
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

// The reading of digits of at most `mostDigits`, as hiragana and hiraganaInLargeUnits say; the
// commas among them are passed over.
std::string wholeNumber(std::string_view text, std::size_t mostDigits) {
    // Beyond the groups read whole, and for a long string that starts with a zero (a telephone
    // number, a code), each digit is read on its own, a comma reading as nothing: a long number
    // is not copied first.
    const auto count = static_cast<std::size_t>(
        std::ranges::count_if(text, [](char character) { return character != ','; }));
    const std::size_t first = text.find_first_not_of(',');
    if (count > mostDigits || (count > 9 && text[first] == '0')) {
        return digitByDigit(text);
    }
    std::string digits(text);
    std::erase(digits, ',');
    Digits number(digits);
    while (number.size() > 1 && number.front() == '0') {
        number.remove_prefix(1);
    }
    if (number.empty()) {
        return {};
    }
    // Readings are whole words joined without the separators a spoken form would carry.
    std::string result;
    for (const std::string& part : convert(number)) {
        result += part;
    }
    std::erase(result, ' ');
    return result;
}

// Up to sixteen digits whole, as a number of no more than 兆 is written plain.
constexpr std::size_t mostDigitsInPlainWriting = 16;
// Up to twenty-four, in the groups of 京 and 垓 too.
constexpr std::size_t mostDigitsInLargeUnits = 24;

// Zero to twelve as English says them, in katakana.
constexpr std::array<std::string_view, 13> englishNames = {
    "ゼロ",   "ワン",   "ツー",   "スリー", "フォー",   "ファイブ",   "シックス",
    "セブン", "エイト", "ナイン", "テン",   "イレブン", "トゥエルブ",
};

}  // namespace

std::optional<std::string_view> englishName(std::string_view digits) {
    if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits.front() == '0')) {
        return std::nullopt;
    }
    std::size_t value = 0;
    for (const char digit : digits) {
        value = value * 10 + static_cast<std::size_t>(digit - '0');
    }
    return value < englishNames.size() ? std::optional(englishNames[value]) : std::nullopt;
}

std::string hiragana(std::string_view digits) {
    return wholeNumber(digits, mostDigitsInPlainWriting);
}

std::string hiraganaInLargeUnits(std::string_view digits) {
    return wholeNumber(digits, mostDigitsInLargeUnits);
}

std::string digitByDigit(std::string_view digits) {
    std::string result;
    // Room for the longest reading of a digit each, so that a long run is written without growing
    // through copies, and words put around it fit; the pages the readings fill are asked for at
    // once, as a long run is most of a fresh reading.
    result.reserve(digits.size() * longestCharacterReading);
    platform::system::supplyRoomForWriting(result, digitByDigitLength(digits));
    for (const char digit : digits) {
        result += characterReading(digit);
    }
    return result;
}

std::string counted(std::string_view digits, const JapaneseCounter& counter) {
    Digits number = digits;
    while (number.size() > 1 && number.front() == '0') {
        number.remove_prefix(1);
    }
    const auto count = std::ranges::find(counter.counts, number, &JapaneseCounterCount::digits);
    if (count != counter.counts.end()) {
        return std::string(count->reading);
    }
    if (!counter.base.empty()) {
        return counted(number, *japaneseCounter(counter.base)).append(counter.reading);
    }
    if (!counter.pastCounts.empty()) {
        return counted(number, *japaneseCounter(counter.pastCounts));
    }
    return withCounter(hiraganaInLargeUnits(number), counter);
}

std::string withCounter(std::string reading, const JapaneseCounter& counter) {
    if (!counter.base.empty()) {
        return withCounter(std::move(reading), *japaneseCounter(counter.base))
            .append(counter.reading);
    }
    if (!counter.pastCounts.empty()) {
        return withCounter(std::move(reading), *japaneseCounter(counter.pastCounts));
    }
    for (const JapaneseCounterEnding& ending : counter.endings) {
        if (reading.ends_with(ending.numberEnding)) {
            reading.resize(reading.size() - ending.numberEnding.size());
            return reading.append(ending.reading);
        }
    }
    return reading.append(counter.reading);
}

std::string clockTime(std::string_view hours, std::string_view minutes, std::string_view seconds) {
    std::string result = counted(hours, *japaneseCounter("時"));
    if (!isAllZeros(minutes)) {
        result += counted(minutes, *japaneseCounter("分"));
    }
    if (!isAllZeros(seconds)) {
        result += counted(seconds, *japaneseCounter("秒"));
    }
    return result;
}

}  // namespace sonavex::Numbers::JapaneseNumberWords
