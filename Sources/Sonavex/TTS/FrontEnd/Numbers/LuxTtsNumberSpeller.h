#pragma once

#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberSpeller.h"

// LuxTTS's English words for the numbers the shared scanner finds, in the wording and the
// spacing its phonemizer has always read (LuxTtsNumberWords.h): each reading is padded with a
// blank on each side (so double blanks appear, which the phonemizer tolerates) and copies
// nothing else of the text. Pure; any thread.
//
// - Counts: scales parted by ", " and tens and units by "-", no "and" ("one thousand, five
//   hundred"); a plain whole number from 1001 to 2999 is said as a year ("nineteen oh five",
//   "twenty twenty-four"), but never one grouped by thousands, signed, with decimals, a unit or
//   money, nor one the scanner found counts the noun after it (Amount::countsNoun: "1500
//   dollars", "1250 pupils"; "in 1990 dollars" stays a year): the year's wording for the numbers
//   the words leave years is this speller's own, as its phonemizer has always read it. A
//   number too long for 64 bits is read digit by digit, and so is a code the scanner found
//   ("007" zero zero seven, "02139" zero two one three nine); a year of two digits after an
//   apostrophe takes "oh" ("'09" oh nine).
// - Decimals digit by digit after "point" ("three  point  one four"); "percent"; "degrees",
//   "degrees Celsius" or "degrees Fahrenheit"; "minus", "plus", "plus or minus" before.
// - Ordinals from "st", "nd", "rd" or "th" right after the digits ("21st" twenty-first); decades
//   from an "s" after them ("1990s" nineteen nineties, "'60s" sixties).
// - Fractions: "one half", "three quarters", "two thirds"; after a whole number "one and a half".
// - Money, a count with its currency before or after ("five dollars, fifty cents", "three pounds
//   twenty"); two decimals are the minor unit where the currency has one, other decimals a
//   decimal amount ("one point five euros"); the scale the scanner found, a word or letters, is
//   read before the unit ("$5 million" five million dollars, "£1.5m" one point five million
//   pounds, "$5–10m" five to ten million dollars).
// - A unit's symbol by its English name (EnglishUnitWords: "6 ft" six feet, "1 km" one
//   kilometer, "a 100 m sprint" a one hundred meter sprint); those English has no name for are
//   left as written.
// - Ranges "five to ten" (EnglishNumberWords::rangeTo), a range whose ends are more than amounts
// its first end as it reads on
//   its own, then "to" ("9:00-18:00" nine o'clock to eighteen hundred); clock times "nine
//   o'clock", "ten oh five", "fourteen hundred", the hour alone before "pm" or "a.m." as written
//   ("01:00 am" one a m, "00:30 am" twelve thirty a m),
//   and before "am" without points, which is also the verb, "a m" ("9am" nine a m); dates "May
//   sixth, twenty twenty-four"; telephone numbers digit by digit, their groups parted by ", ",
//   a North American area code of hundreds as hundreds and a word spelt on the dial as the word
//   ("1-800-CALL-NOW" one eight hundred, call now); versions and dotted numbers "one point two
//   point three", a network address with "dot" ("ten dot one dot one dot two five four");
//   numbers parted by a slash one after
//   the other ("24/7" twenty-four seven).
// - Numbers drawn as look-alikes read as counts ("①" one, "₂" two); a raised number after a
//   letter or digit is a power ("x²" x squared, "10⁶" ten to the sixth).
// - A Roman numeral in capitals after a monarch's or pope's name is "the" and its ordinal
//   ("Elizabeth II" Elizabeth the second); after a numbering word a count ("World War II" two).
// - Arithmetic in English's words, each number a count ("2 + 2 = 4" two plus two equals four);
//   a rate after its amount ("$9.99/mo" nine dollars, ninety-nine cents a month).
namespace sonavex::Numbers {

class LuxTtsNumberSpeller final : public NumberSpeller {
  public:
    // A point decimal mark, the month before the day in a date, and the English words around a
    // Roman numeral.
    NumberWriting writing() const override;
    // No: the readings carry their own blanks.
    bool partsWordsFromLetters() const override;
    SpelledNumber spell(const NumberForm& form, std::string_view text) const override;
    std::string_view pauseBetween(const Amount& first, const Amount& second) const override;
};

// The one speller LuxTTS reads with.
const LuxTtsNumberSpeller& luxTtsNumberSpeller();

}  // namespace sonavex::Numbers
