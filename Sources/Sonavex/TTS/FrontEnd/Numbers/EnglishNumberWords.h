#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"

// The words English says for numbers, kept once for every English reader: the English
// phonemizers' speller, the say-as reading of SSML and LuxTTS's speller each word numbers
// through these tables, in a wording of their own. Pure functions; any thread.
namespace sonavex::Numbers::EnglishNumberWords {

// How a reader joins the words of a number.
struct Wording {
    // Between tens and units: '-' writes "twenty-one", ' ' "twenty one" (the English
    // phonemizers take compound numbers spaced).
    char tensJoiner = ' ';
    // Between the parts of a number above a thousand: "one thousand two hundred", or with ", "
    // "one thousand, two hundred".
    std::string_view scaleSeparator = " ";
    // The largest scale word said, from a thousand up to a quintillion (10^18); larger numbers
    // count it ("one thousand trillion" when it is a trillion).
    std::uint64_t largestScale = 1'000'000'000'000'000'000;
    // The largest number said in words; a larger one is said one word per digit.
    std::uint64_t largestNamed = std::numeric_limits<std::uint64_t>::max();
};

// The English phonemizers' wording: compounds spaced, and a number from 10^18 up one word per
// digit, as it has always reached them.
inline constexpr Wording phonemizerWording{
    .tensJoiner = ' ',
    .scaleSeparator = " ",
    .largestNamed = 999'999'999'999'999'999,
};

// One word per ASCII digit of the text, parted by blanks ("zero zero seven"); anything else in
// it is dropped.
std::string digitByDigit(std::string_view text);

// Two ASCII digits led by a zero, a year of a century's first decade as it is said after an
// apostrophe that elides the century, each zero "oh": "oh nine" ('09), "oh oh" ('00).
std::string elidedYear(std::string_view digits);

// The words of the value, with no "and": "forty two", "one thousand two hundred thirty four",
// "one quintillion".
std::string cardinal(std::uint64_t value, const Wording& wording);

// Cardinal words made ordinal at their last word, after the last blank or hyphen: "one" to
// "first", "twenty one" to "twenty first", "twenty" to "twentieth", "hundred" to "hundredth",
// "zero" to "zeroth".
std::string ordinalOfLastWord(std::string_view cardinalWords);

// A year from 1000 to 9999 as it is said: "nineteen eighty four", "nineteen oh five",
// "nineteen hundred", "two thousand", "two thousand five"; any other value its cardinal.
std::string year(std::uint64_t value, const Wording& wording);

// "thousand" to "quintillion"; none for a myriad English has no word for (Scale::tenThousand).
std::optional<std::string_view> scaleName(Scale scale);

// "January" to "December" for 1 to 12.
std::string_view monthName(int month);

// The name of the parts of a whole that the denominator cuts it into: "half", "quarter", else
// the denominator's ordinal ("third", "sixteenth"); with `plural` "halves", "quarters",
// "thirds".
std::string partName(std::uint64_t denominator, bool plural, const Wording& wording);

// "minus", "plus", "plus or minus"; empty for none.
std::string_view signName(Sign sign);

// A clock time's hours and minutes as a clock says them, without its meridiem: hours 1 to 12
// "nine o'clock", "ten oh five", "three thirty", other hours as a 24-hour clock "eighteen
// hundred", "zero thirty"; the hour alone when a meridiem follows and the minutes are zero
// ("nine" of "9:00 am"), and hour zero before a meridiem as twelve ("00:30 am" twelve thirty);
// seconds after "and" ("and thirty seconds").
std::string clockTime(const ClockTime& time, const Wording& wording);

// A span of hours, minutes and maybe seconds ("12h02m", "1h30m15s"), each counted with its unit:
// "twelve hours and two minutes", "one hour", "forty five minutes", "one hour, thirty minutes and
// fifteen seconds"; a unit of none is left out.
std::string hoursAndMinutes(const ClockTime& span, const Wording& wording);

// The English phonemizers' words for digits as the number records keep them (ASCII digits,
// leading zeros as written), in phonemizerWording: more than eighteen digits after the leading
// zeros are one word per digit.

// "forty two", "one thousand"; empty for no digits.
std::string cardinal(std::string_view digits);

// A whole number as it is written: digit by digit when a zero leads two or more digits
// ("007"), else its cardinal.
std::string wholeNumber(std::string_view digits);

// "twenty first", "one hundred twelfth".
std::string ordinal(std::string_view digits);

// "nineteen eighty four", "two thousand five", "nineteen hundred".
std::string year(std::string_view digits);

// The ending an ordinal written in digits takes by its last two digits: "st" (21), "nd" (2),
// "rd" (103) or "th" (11, 12, 13, 4).
std::string_view ordinalSuffix(std::string_view digits);

// A decade in the plural, from two or four digits ending in a zero: "nineteen nineties",
// "eighties", "two thousands"; none for other digits or zero.
std::optional<std::string> decade(std::string_view digits);

// The name of the letter "s" counted after a number ("has 2 s." two esses), for one and for many:
// the one letter the scanner counts, a second's symbol where no word says otherwise.
inline constexpr std::string_view letterS = "ess";
inline constexpr std::string_view lettersS = "esses";

// Whether English names the parts a whole is cut into by the denominator, as a newsreader says
// them: up to a hundred ("eleven thirtieths", "ninety ninths"), and a round count of one digit
// and zeros ("two hundredths", "one thousandth", "two thousandths"). A fraction of any other is
// said with "over" ("eleven over one hundred twenty").
bool namesParts(std::uint64_t denominator);

// A fraction: "one half", "three quarters", "five sixteenths", "eleven thirtieths"; after a
// whole number ("one and a half") a single part up to tenths is "a half", "an eighth"; with a
// denominator English names no parts by, "eleven over one hundred twenty".
std::string fraction(std::int64_t numerator, std::int64_t denominator, bool afterWhole);

// The words between two numbers that are more than a number each (a score keeps the mark
// written between its counts where its words allow it, "two-one"): a range's ends are joined by
// "to" ("five to ten"), and after "between" by "and" ("between five and ten"); a ratio's terms
// by "to" ("two to three"); a part out of a whole is "out of" the whole ("nine out of ten"), a
// place in a series "of" it ("question seven of twenty"); a fraction whose parts have no name is
// "over" its denominator; "slash" stands between two numbers parted by a slash where the second
// would be heard as the first one's lower digits, or that name a reference ("two hundred fifty
// slash three", "five hundred twelve slash three").
inline constexpr std::string_view rangeTo = "to";
inline constexpr std::string_view ratioTo = "to";
inline constexpr std::string_view outOf = "out of";
inline constexpr std::string_view placeOf = "of";
inline constexpr std::string_view over = "over";
inline constexpr std::string_view slash = "slash";
inline constexpr std::string_view between = "between";
inline constexpr std::string_view betweenAnd = "and";

// How a number's words run on into the next number's (NumbersSaidApart.h): "ten three" is two
// numbers, "forty three" one. Where the mark written between two numbers cannot stand between
// their words, a score's counts are joined by "to" ("forty to three"), and two numbers said
// apart by a pause ("forty, three").
inline constexpr NumberRunOn runOn{.hundredsCountedPastNine = true, .yearsSaidInPairs = true};
inline constexpr std::string_view scoreTo = "to";
inline constexpr std::string_view apartPause = ",";

// The word between the numbers of a network address ("ten dot one dot one dot two five four").
inline constexpr std::string_view dot = "dot";

// The index of the group of a North American telephone number that is an area code said as
// hundreds, as the non-geographic codes N00 are (800 toll-free, 900 premium: "1-800-555-1234"
// one eight hundred, five five five, one two three four): the first group, or the second after a
// lone 1, where a group of three digits and one of four, or a word spelt on the dial, follow it;
// none for any other number.
std::optional<std::size_t> hundredsAreaCode(const Telephone& telephone);

// How a speller says a group of digits as the number it is, with no blank around it ("eight
// hundred"): its own wording of the cardinal.
using GroupAsNumber = std::string (*)(std::string_view digits);

// The groups digit by digit, ", " between them, "plus " before a country code ("five five five,
// one two three, four five six seven"); an area code of hundreds (hundredsAreaCode) as
// `asNumber` says it, said on from a lone 1 before it ("one eight hundred, five five five..."); a
// word spelt on the dial as the word, and what follows a word said on from it ("one eight
// hundred, call now", "one eight seven seven, kars four kids"). No blank around it.
std::string telephoneWords(const Telephone& telephone, GroupAsNumber asNumber);

// "ten dot one dot one dot two five four", "one nine two dot one six eight dot zero dot one": a
// number of three digits digit by digit, as a network's engineers say it, a shorter one as
// `asNumber` says it. No blank around it.
std::string networkAddressWords(const NumberSequence& address, GroupAsNumber asNumber);

}  // namespace sonavex::Numbers::EnglishNumberWords
