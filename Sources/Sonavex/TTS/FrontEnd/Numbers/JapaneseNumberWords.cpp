#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberWords.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "Platform/System/PagePopulation.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

namespace sonavex::Numbers::JapaneseNumberWords {

namespace {

using Digits = std::string_view;

// The readings of the digits 0 to 9 and of the powers of ten a number is read in; the
// multiples that sound otherwise (さんびゃく, はっせん) stand where they are read.
constexpr std::array<std::string_view, 10> digitReadings = {
    "ゼロ", "いち", "に", "さん", "よん", "ご", "ろく", "なな", "はち", "きゅう"};
constexpr std::string_view ten = "じゅう";
constexpr std::string_view hundred = "ひゃく";
constexpr std::string_view thousand = "せん";
// One thousand inside a larger number: いっせんまん.
constexpr std::string_view oneThousandInside = "いっせん";

// None for a character that is no digit.
std::string_view digitReading(char digit) {
    return digit >= '0' && digit <= '9' ? digitReadings[static_cast<std::size_t>(digit - '0')]
                                        : std::string_view();
}

// The reading of a character on its own, a digit or the point; none for any other.
std::string_view characterReading(char character) {
    return character == '.' ? dot : digitReading(character);
}

// The bytes of the readings of the characters, each on its own.
std::size_t digitByDigitLength(std::string_view digits) {
    std::size_t length = 0;
    for (const char digit : digits) {
        length += characterReading(digit).size();
    }
    return length;
}

// The words of a number written one after another into one string, with where the last word
// starts: before ちょう and けい the last word changes its sound. Written in place rather than
// gathered in a list of words, as every number a line holds is read so.
class Words {
  public:
    void add(std::string_view word) {
        lastStart_ = text_.size();
        text_ += word;
    }

    // The last word made `doubled` where it is one of `plain`, the two lists in step.
    void changeLast(std::span<const std::string_view> plain,
                    std::span<const std::string_view> doubled) {
        const std::string_view last = std::string_view(text_).substr(lastStart_);
        if (const auto found = std::ranges::find(plain, last); found != plain.end()) {
            text_.replace(lastStart_, std::string::npos, doubled[found - plain.begin()]);
        }
    }

    std::string take() { return std::move(text_); }

  private:
    std::string text_;
    std::size_t lastStart_ = 0;
};

void two(Digits digits, Words& words) {
    if (digits[0] == '0') {
        words.add(digitReading(digits[1]));
        return;
    }
    if (digits[0] != '1') {
        words.add(digitReading(digits[0]));
    }
    words.add(ten);
    if (digits[1] != '0') {
        words.add(digitReading(digits[1]));
    }
}

void three(Digits digits, Words& words) {
    switch (digits[0]) {
        case '1':
            words.add(hundred);
            break;
        case '3':
            words.add("さんびゃく");
            break;
        case '6':
            words.add("ろっぴゃく");
            break;
        case '8':
            words.add("はっぴゃく");
            break;
        default:
            words.add(digitReading(digits[0]));
            words.add(hundred);
    }
    if (digits[1] != '0') {
        two(digits.substr(1), words);
    } else if (digits[2] != '0') {
        words.add(digitReading(digits[2]));
    }
}

void four(Digits digits, bool standalone, Words& words) {
    const Digits significant =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    switch (significant.size()) {
        case 0:
            return;
        case 1:
            words.add(digitReading(significant[0]));
            return;
        case 2:
            two(significant, words);
            return;
        case 3:
            three(significant, words);
            return;
        default:
            break;
    }
    switch (digits[0]) {
        case '1':
            words.add(standalone ? thousand : oneThousandInside);
            break;
        case '3':
            words.add("さんぜん");
            break;
        case '8':
            words.add("はっせん");
            break;
        default:
            words.add(digitReading(digits[0]));
            words.add(thousand);
    }
    if (digits.substr(1) == "000") {
        return;
    }
    if (digits[1] == '0') {
        two(digits.substr(2), words);
    } else {
        three(digits.substr(1), words);
    }
}

// The last words of a count before ちょう, which doubles the consonant after いち, はち and
// じゅう: いっちょう, はっちょう, じゅっちょう.
constexpr auto beforeCho = std::to_array<std::string_view>({"いち", "はち", "じゅう"});
constexpr auto doubledBeforeCho = std::to_array<std::string_view>({"いっ", "はっ", "じゅっ"});

// The last words of a count before けい, which doubles the consonant after いち, ろく, はち,
// じゅう and ひゃく: いっけい, ろっけい, はっけい, じゅっけい, ひゃっけい.
constexpr auto beforeKei =
    std::to_array<std::string_view>({"いち", "ろく", "はち", "じゅう", "ひゃく"});
constexpr auto doubledBeforeKei =
    std::to_array<std::string_view>({"いっ", "ろっ", "はっ", "じゅっ", "ひゃっ"});

// Five to twenty-four digits: the gai, kei, chou, oku and man groups of four digits, each with
// its unit and none when all its digits are zero, then the last four digits.
void longNumber(Digits digits, Words& words) {
    constexpr auto units =
        std::to_array<std::string_view>({"がい", "けい", "ちょう", "おく", "まん"});
    constexpr std::size_t chouLeft = 3;
    constexpr std::size_t keiLeft = 4;
    const std::size_t groupEnd = digits.size() - 4;
    std::size_t groupStart = 0;
    for (std::size_t unitsLeft = (groupEnd + 3) / 4; unitsLeft > 0; --unitsLeft) {
        const std::size_t end = groupEnd - (unitsLeft - 1) * 4;
        const Digits value = digits.substr(groupStart, end - groupStart);
        groupStart = end;
        if (value.find_first_not_of('0') == Digits::npos) {
            continue;
        }
        four(value, false, words);
        if (unitsLeft == chouLeft) {
            words.changeLast(beforeCho, doubledBeforeCho);
        } else if (unitsLeft == keiLeft) {
            words.changeLast(beforeKei, doubledBeforeKei);
        }
        words.add(units[units.size() - unitsLeft]);
    }
    four(digits.substr(groupEnd), false, words);
}

// The words of a number of no leading zero, or of the one digit zero, which `four` says nothing
// of as it says none of a group of zeros.
std::string convert(Digits digits) {
    Words words;
    if (digits.size() > 4) {
        longNumber(digits, words);
    } else if (digits == "0") {
        words.add(digitReading('0'));
    } else {
        four(digits, true, words);
    }
    return words.take();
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
    return convert(number);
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
    // Room for the readings, made once, so that a long run is written without growing through
    // copies; the pages the readings fill are asked for at once, as a long run is most of a fresh
    // reading.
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
