#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The English number words in the wording LuxTTS's phonemizer has always read: compounds
// hyphenated, the parts above a thousand parted by ", " ("one million, two hundred thirty-four
// thousand, five hundred sixty-seven"), no scale word past "trillion" ("one thousand
// trillion") below a quintillion written grouped (groupedCount), and readings padded with a blank
// on each side. Digits are ASCII digits, of any length: a run too long for a 64-bit integer is
// read digit by digit. Pure functions; any thread.
namespace sonavex::Numbers::LuxTtsNumberWords {

inline constexpr EnglishNumberWords::Wording wording{
    .tensJoiner = '-',
    .scaleSeparator = ", ",
    .largestScale = 1'000'000'000'000,
};

// The words of the number, "minus " first for a negative one.
std::string cardinal(std::int64_t number);

// The ordinal of the leading digit run of the text, whatever follows it ("1th" gives "first");
// the text unchanged when it does not start with a digit.
std::string ordinal(std::string_view text);

// A digit run read as a count, never as a year, with a blank before and after.
std::string count(std::string_view digits);

// A count written with its thousands grouped, read as `count` reads it, save a count of a
// quintillion (10^18) or more, below a thousand quintillions, whose quintillions and the scales
// below them are named as every English reader names them (" one quintillion, five hundred
// quadrillion "): the grouping shows a quantity, where a longer run of digits alone names
// something.
std::string groupedCount(std::string_view digits);

// Each digit's cardinal, parted by single blanks ("zero five"), with no blank around.
std::string digitByDigit(std::string_view digits);

// Whether the digit run is a number from 1001 to 2999, which numberOrYear reads as a year.
bool isYear(std::string_view digits);

// A digit run read as a number, with a blank before and after; a year as a year ("nineteen oh
// five", "twenty twenty-four", "two thousand seven"), any other as a count.
std::string numberOrYear(std::string_view digits);

// "n/d" in words, padded with blanks: "one half", "one quarter", "three quarters", "five
// halves", otherwise the numerator's cardinal and the denominator's ordinal, never plural
// ("two third").
std::string fraction(std::string_view numerator, std::string_view denominator);

// How the counts of an amount of money are written: as number words padded with a blank on each
// side (" five "), as such words of a count written grouped (groupedCount), or as their digits
// ("5").
enum class MoneyCounts { words, groupedWords, digits };

// An amount of money from its whole and minor-unit digits (the minor part empty when there is
// none): "<whole> <units>, <minor> <minor units>", the unit singular for a count of one; pounds
// with their pence after them as British speakers say them ("three pounds twenty"), or pence
// alone; a zero part left out, and "zero <units>" when both are. `padded` puts a blank before
// and after it all. The currency must have a minor unit when the minor part is not empty.
std::string moneyPhrase(std::string_view whole, std::string_view minor, Currency currency,
                        bool padded, MoneyCounts counts);

}  // namespace sonavex::Numbers::LuxTtsNumberWords
