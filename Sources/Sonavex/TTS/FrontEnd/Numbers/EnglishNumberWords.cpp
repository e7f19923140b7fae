/*
 * Turns integers, written digits and the records of clock times, telephone numbers and network
 * addresses into English words. Functions that take an integer and a Wording build the phrase
 * themselves; those that take digits convert them through namedValue and call the integer layer in
 * phonemizerWording, or fall back on one word per digit when the number is too long. Ordinals,
 * decades and part names come from rewriting the end of finished words, while years and clock
 * times join several short cardinals. Telephone numbers and network addresses let the caller's
 * function word the groups said as numbers. The tables are constant and nothing is kept between
 * calls, so the functions may be called in whatever order.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/System/PagePopulation.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DialWords.h"

namespace sonavex::Numbers::EnglishNumberWords {

namespace {

// Indexed by the value itself. Its size, twenty, is also the bound below which appendBelowThousand
// needs no tens word, and its first ten entries serve as the digit names.
constexpr std::array<std::string_view, 20> smallNumbers = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};

// Indexed by the tens digit. The first two entries stay empty because values below twenty are
// taken from smallNumbers before this table is consulted.
constexpr std::array<std::string_view, 10> tensNames = {
    "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// Hides Numbers::Scale inside this namespace, which is why scaleName has to qualify its
// parameter's type.
struct Scale {
    std::uint64_t value;
    std::string_view name;
};

// Must stay in falling order: appendCardinal walks it once and leaves a remainder smaller than the
// scale just said, so a larger scale placed later would be passed over.
constexpr std::array<Scale, 6> scales = {{
    {1'000'000'000'000'000'000, "quintillion"},
    {1'000'000'000'000'000, "quadrillion"},
    {1'000'000'000'000, "trillion"},
    {1'000'000'000, "billion"},
    {1'000'000, "million"},
    {1'000, "thousand"},
}};

// The ordinals whose cardinal does not simply take "th" (those ending in "y" take "ieth").
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> irregularOrdinals = {{
    {"one", "first"},
    {"two", "second"},
    {"three", "third"},
    {"five", "fifth"},
    {"eight", "eighth"},
    {"nine", "ninth"},
    {"twelve", "twelfth"},
}};

constexpr std::array<std::string_view, 12> monthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The most digits after the leading zeros that the English phonemizers' words name.
constexpr std::size_t mostNamedDigits = 18;

// Needs a value below 1000, since the hundreds digit indexes smallNumbers directly. 342 writes
// "three hundred", then 42 as "forty", the joiner and "two". Zero on its own is written "zero".
void appendBelowThousand(std::string& out, std::uint64_t value, char tensJoiner) {
    if (value >= 100) {
        out.append(smallNumbers[value / 100]).append(" hundred");
        value %= 100;
        // A round hundred ends here; otherwise 300 would go on to "three hundred zero".
        if (value == 0) {
            return;
        }
        out += ' ';
    }
    if (value < smallNumbers.size()) {
        out += smallNumbers[value];
        return;
    }
    out += tensNames[value / 10];
    if (value % 10 != 0) {
        out += tensJoiner;
        out += smallNumbers[value % 10];
    }
}

// Says each scale that fits and carries on with the remainder. When largestScale is a trillion,
// 10^15 skips the two larger scales, divides to 1000 and recurses for "one thousand" before "
// trillion". largestScale must be at least 1000, or the whole value would reach
// appendBelowThousand, which cannot take it.
void appendCardinal(std::string& out, std::uint64_t value, const Wording& wording) {
    if (value < 1000) {
        appendBelowThousand(out, value, wording.tensJoiner);
        return;
    }
    bool first = true;
    for (const Scale& scale : scales) {
        // The second test also drops the empty scales in the middle: after the million of
        // 5,000,012 the remainder 12 is below a thousand, so no "zero thousand" is said.
        if (scale.value > wording.largestScale || value < scale.value) {
            continue;
        }
        if (!first) {
            out += wording.scaleSeparator;
        }
        // Only the largest scale said may count a thousand or more of itself.
        appendCardinal(out, value / scale.value, wording);
        out.append(" ").append(scale.name);
        value %= scale.value;
        first = false;
    }
    // Reached only after at least one scale has been said, so a separator is always due; a
    // remainder of zero adds nothing and 2000 stays "two thousand".
    if (value > 0) {
        out += wording.scaleSeparator;
        appendBelowThousand(out, value, wording.tensJoiner);
    }
}

// The digits after the leading zeros, where the English phonemizers' words name them; none
// when there are too many.
std::optional<std::uint64_t> namedValue(std::string_view digits) {
    // Expects ASCII digits only. Text that is empty or all zeros has no significant part and gives
    // 0, so callers that must tell empty from zero have to check first.
    const std::size_t first = digits.find_first_not_of('0');
    const std::string_view significant =
        first == std::string_view::npos ? std::string_view() : digits.substr(first);
    // Counting after the leading zeros keeps a short number with long padding in words. The limit
    // also guards the loop below: eighteen nines fit in 64 bits, so the sum cannot overflow.
    if (significant.size() > mostNamedDigits) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char digit : significant) {
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    return value;
}

// The words with their last word in the plural: "nineties", "thousands".
std::string pluralOfLastWord(std::string words) {
    // Only the end of the text changes, so "nineteen ninety" becomes "nineteen nineties" with its
    // first word untouched.
    if (words.ends_with('y')) {
        words.replace(words.size() - 1, 1, "ies");
    } else {
        words += 's';
    }
    return words;
}

// The bytes of the digits' names, each after a blank but the first.
std::size_t digitByDigitLength(std::string_view text) {
    std::size_t length = 0;
    for (const char character : text) {
        if (character >= '0' && character <= '9') {
            length += smallNumbers[static_cast<std::size_t>(character - '0')].size() + 1;
        }
    }
    // One blank was counted with each name, so the last is taken off: "07" counts 5 + 6 and gives
    // 10, the length of "zero seven". Without digits the result stays 0, as the subtraction would
    // wrap around.
    return length > 0 ? length - 1 : 0;
}

}  // namespace

std::string digitByDigit(std::string_view text) {
    std::string words;
    // Room for the names, made once, so that a long run is written without growing through
    // copies; the pages the names fill are asked for at once, as a long run is most of a fresh
    // reading.
    platform::system::supplyRoomForWriting(words, digitByDigitLength(text));
    for (const char character : text) {
        if (character >= '0' && character <= '9') {
            if (!words.empty()) {
                words += ' ';
            }
            words += smallNumbers[static_cast<std::size_t>(character - '0')];
        }
    }
    return words;
}

std::string elidedYear(std::string_view digits) {
    std::string words;
    for (const char digit : digits) {
        words += words.empty() ? "" : " ";
        // Each character indexes the table unchecked, so the caller must pass nothing but ASCII
        // digits.
        words += digit == '0' ? "oh" : smallNumbers[static_cast<std::size_t>(digit - '0')];
    }
    return words;
}

std::string cardinal(std::uint64_t value, const Wording& wording) {
    // largestNamed itself is still said in words. In phonemizerWording 10^18 is the first value to
    // go digit by digit.
    if (value > wording.largestNamed) {
        return digitByDigit(std::to_string(value));
    }
    std::string words;
    appendCardinal(words, value, wording);
    return words;
}

std::string ordinalOfLastWord(std::string_view cardinalWords) {
    // The part up to and including the separator is copied as it stands, so "twenty-one" keeps its
    // hyphen in "twenty-first". A single word has no separator and is replaced from its start.
    const std::size_t separator = cardinalWords.find_last_of(" -");
    const std::size_t lastStart = separator == std::string_view::npos ? 0 : separator + 1;
    const std::string_view lastWord = cardinalWords.substr(lastStart);
    std::string words(cardinalWords.substr(0, lastStart));
    for (const auto& [cardinalWord, ordinalWord] : irregularOrdinals) {
        if (lastWord == cardinalWord) {
            return words.append(ordinalWord);
        }
    }
    if (lastWord.ends_with('y')) {
        return words.append(lastWord.substr(0, lastWord.size() - 1)).append("ieth");
    }
    return words.append(lastWord).append("th");
}

std::string year(std::uint64_t value, const Wording& wording) {
    if (value < 1000 || value > 9999) {
        return cardinal(value, wording);
    }
    const std::uint64_t high = value / 100;
    const std::uint64_t low = value % 100;
    // Apart from 2000, round hundreds are counted in hundreds: 1900 is "nineteen hundred" and 1000
    // "ten hundred".
    if (low == 0) {
        return value == 2000 ? cardinal(value, wording) : cardinal(high, wording) + " hundred";
    }
    // 2001 to 2009 would otherwise come out as "twenty oh five"; from 2010 the pairs below take
    // over, "twenty ten".
    if (value > 2000 && value < 2010) {
        return cardinal(2000, wording) + " " + cardinal(low, wording);
    }
    // 1984 splits into 19 and 84; 1905 into 19 and 5, where "oh" stands for the zero the cardinal
    // of 5 would lose.
    return cardinal(high, wording) + (low < 10 ? " oh " : " ") + cardinal(low, wording);
}

std::optional<std::string_view> scaleName(Numbers::Scale scale) {
    // Rebuilds the scale as a power of ten and looks for that exact value in the table, so ten
    // thousand finds nothing. Nineteen zeros is the most the 64-bit product can hold.
    std::uint64_t value = 1;
    for (int zero = 0; zero < Numbers::zerosOf(scale); ++zero) {
        value *= 10;
    }
    const auto* found = std::ranges::find(scales, value, &Scale::value);
    if (found == scales.end()) {
        return std::nullopt;
    }
    return found->name;
}

std::string_view monthName(int month) {
    // A month outside 1 to 12 makes at() throw std::out_of_range; month 0 becomes a huge index
    // after the cast and throws too.
    return monthNames.at(static_cast<std::size_t>(month - 1));
}

std::string partName(std::uint64_t denominator, bool plural, const Wording& wording) {
    // Two and four are taken first because the ordinal rule below would name them "second" and
    // "fourth".
    if (denominator == 2) {
        return plural ? "halves" : "half";
    }
    if (denominator == 4) {
        return plural ? "quarters" : "quarter";
    }
    std::string name = ordinalOfLastWord(cardinal(denominator, wording));
    return plural ? name + "s" : name;
}

std::string_view signName(Sign sign) {
    switch (sign) {
        case Sign::none:
            return "";
        case Sign::minus:
            return "minus";
        case Sign::plus:
            return "plus";
        case Sign::plusOrMinus:
            return "plus or minus";
    }
    // Reached only by a value outside the listed enumerators. The switch has no default, so
    // compilers can warn when Sign gains one.
    return "";
}

std::string clockTime(const ClockTime& time, const Wording& wording) {
    // The cast would turn a negative field into a huge number, so the times must hold no negative
    // values.
    const auto count = [&wording](int value) {
        return cardinal(static_cast<std::uint64_t>(value), wording);
    };
    // A 12-hour clock that writes twelve as zero ("00:30 am") is read as one that writes twelve.
    const bool twelveAsZero = time.hours == 0 && time.meridiem != Meridiem::none;
    std::string said = count(twelveAsZero ? 12 : time.hours);
    // On the hour, a time with a meridiem adds nothing, leaving room for the caller's "a m" or "p
    // m". Without one, 9:00 gets " o'clock", while 18:00 and 0:00 get " hundred".
    if (time.minutes == 0) {
        if (time.meridiem == Meridiem::none) {
            said += time.hours >= 1 && time.hours <= 12 ? " o'clock" : " hundred";
        }
    } else {
        said.append(time.minutes < 10 ? " oh " : " ").append(count(time.minutes));
    }
    // Missing and zero seconds are treated alike. 9:00:30 without a meridiem gives "nine o'clock
    // and thirty seconds".
    if (time.seconds && *time.seconds > 0) {
        said.append(" and ").append(count(*time.seconds));
        said += *time.seconds == 1 ? " second" : " seconds";
    }
    return said;
}

std::string hoursAndMinutes(const ClockTime& span, const Wording& wording) {
    const auto counted = [&wording](int value, std::string_view unit) {
        return cardinal(static_cast<std::uint64_t>(value), wording) + " " + std::string(unit) +
               (value == 1 ? "" : "s");
    };
    std::vector<std::string> parts;
    if (span.hours > 0) {
        parts.push_back(counted(span.hours, "hour"));
    }
    if (span.minutes > 0) {
        parts.push_back(counted(span.minutes, "minute"));
    }
    if (span.seconds.value_or(0) > 0) {
        parts.push_back(counted(*span.seconds, "second"));
    }
    // A span of nothing but zeros still needs words and is said as "zero hours".
    if (parts.empty()) {
        return counted(span.hours, "hour");
    }
    std::string said = parts.front();
    for (std::size_t index = 1; index < parts.size(); ++index) {
        // Only the last part is joined by "and", so two parts never get a comma.
        said += (index + 1 == parts.size() ? " and " : ", ") + parts[index];
    }
    return said;
}

std::string cardinal(std::string_view digits) {
    // Needed because namedValue reads empty text as 0, which would be said as "zero".
    if (digits.empty()) {
        return {};
    }
    const std::optional<std::uint64_t> value = namedValue(digits);
    return value ? cardinal(*value, phonemizerWording) : digitByDigit(digits);
}

std::string wholeNumber(std::string_view digits) {
    // A lone "0" fails the size test and is said by its cardinal. That test also keeps front()
    // from being called on empty text.
    return digits.size() > 1 && digits.front() == '0' ? digitByDigit(digits) : cardinal(digits);
}

std::string ordinal(std::string_view digits) {
    // Past eighteen significant digits the cardinal is a word per digit, and only the last digit's
    // word turns ordinal.
    return ordinalOfLastWord(cardinal(digits));
}

std::string year(std::string_view digits) {
    // Leading zeros do not count here: "0905" is 905, below 1000, and takes its cardinal.
    const std::optional<std::uint64_t> value = namedValue(digits);
    return value ? year(*value, phonemizerWording) : digitByDigit(digits);
}

std::string_view ordinalSuffix(std::string_view digits) {
    const int last = digits.empty() ? 0 : digits.back() - '0';
    const int tens = digits.size() < 2 ? 0 : digits[digits.size() - 2] - '0';
    // Tested before the last digit, so 11, 12, 13 and also 111 take "th", while 21 goes on to
    // "st".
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
    if (!isDecade(digits)) {
        return std::nullopt;
    }
    // Four digits are worded as a year first, so "1990" passes through "nineteen ninety"; two
    // digits are a plain cardinal, "80" through "eighty" to "eighties".
    return pluralOfLastWord(digits.size() == 4 ? year(digits) : cardinal(digits));
}

bool namesParts(std::uint64_t denominator) {
    if (denominator <= 100) {
        return true;
    }
    // Strips the zeros and leaves the leading figures: 2000 comes down to 2 and is named, 120 to
    // 12 and is not. The test above has already returned for 0, on which this loop would never
    // end.
    while (denominator % 10 == 0) {
        denominator /= 10;
    }
    return denominator < 10;
}

// Both numbers must not be negative: the minus sign written by to_string would be taken for a
// digit, and the cast of the denominator would wrap.
std::string fraction(std::int64_t numerator, std::int64_t denominator, bool afterWhole) {
    const auto parts = static_cast<std::uint64_t>(denominator);
    if (!namesParts(parts)) {
        return cardinal(std::to_string(numerator)) + " " + std::string(over) + " " +
               cardinal(std::to_string(denominator));
    }
    if (afterWhole && numerator == 1 && denominator >= 2 && denominator <= 10) {
        const std::string part = partName(parts, false, phonemizerWording);
        // Among the parts from two to ten only "eighth" begins with a vowel, so testing for 'e' is
        // enough to choose "an".
        return (part.front() == 'e' ? "an " : "a ") + part;
    }
    // Every numerator but 1 takes the plural, zero included.
    return cardinal(std::to_string(numerator)) + " " +
           partName(parts, numerator != 1, phonemizerWording);
}

std::optional<std::size_t> hundredsAreaCode(const Telephone& telephone) {
    const std::vector<std::string>& groups = telephone.groups;
    // A leading "1" counts as a prefix only when at least two groups follow it; the check below
    // then ensures that the code and one group after it exist.
    const std::size_t area = groups.size() >= 3 && groups.front() == "1" ? 1 : 0;
    if (groups.size() < area + 2) {
        return std::nullopt;
    }
    const std::string_view code = groups[area];
    // A view into the telephone's own groups, valid only while that record lives.
    const std::span<const std::string> rest(groups.begin() + static_cast<std::ptrdiff_t>(area) + 1,
                                            groups.end());
    const bool nonGeographic =
        code.size() == 3 && code.front() >= '5' && code.front() <= '9' && code.ends_with("00");
    const bool exchangeAndLine = rest.size() == 2 && !isDialWord(rest[0]) && !isDialWord(rest[1]) &&
                                 rest[0].size() == 3 && rest[1].size() == 4;
    const bool spelt =
        std::ranges::any_of(rest, [](const std::string& group) { return isDialWord(group); });
    // The code alone is not enough: "800" followed by just "1234" has neither the three and four
    // digit pair nor a dial word, so it is read digit by digit.
    if (!nonGeographic || (!exchangeAndLine && !spelt)) {
        return std::nullopt;
    }
    return area;
}

std::string telephoneWords(const Telephone& telephone, GroupAsNumber asNumber) {
    const std::vector<std::string>& groups = telephone.groups;
    const auto hundreds = hundredsAreaCode(telephone);
    std::string said = telephone.international ? "plus " : "";
    for (std::size_t index = 0; index < groups.size(); ++index) {
        const std::string& group = groups[index];
        if (index > 0) {
            // When the area code sits at index 1, the group before it is the lone "1", so a blank
            // joins them as "one eight hundred". After a country code the comma stays: "plus one,
            // eight hundred".
            const bool fromOne = index == 1 && hundreds == index && !telephone.international;
            said += fromOne || followsDialWord(telephone, index) ? " " : ", ";
        }
        // Dial words are tested first, as their letters would be dropped by digitByDigit. An empty
        // `hundreds` equals no index, so a number without such a code falls through to digits.
        said += isDialWord(group)   ? dialWordAsSaid(group)
                : hundreds == index ? asNumber(group)
                                    : digitByDigit(group);
    }
    return said;
}

std::string networkAddressWords(const NumberSequence& address, GroupAsNumber asNumber) {
    std::string said;
    for (std::size_t index = 0; index < address.parts.size(); ++index) {
        const std::string& part = address.parts[index];
        said += index == 0 ? "" : " " + std::string(dot) + " ";
        // The written length decides, not the value: "010" is said "zero one zero", while "10"
        // goes to asNumber.
        said += part.size() == 3 ? digitByDigit(part) : asNumber(part);
    }
    return said;
}

}  // namespace sonavex::Numbers::EnglishNumberWords
