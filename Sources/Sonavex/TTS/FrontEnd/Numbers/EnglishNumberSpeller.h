#pragma once

#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberSpeller.h"

namespace sonavex::Numbers {

// How English says the numbers the scanner finds, in the words of EnglishNumberWords (compounds
// spaced, phonemizerWording). A point marks the decimals and a date of two small numbers and a
// year is read month first. The words stand apart from the letters around them, ideographs and
// kana too ("2024年" twenty twenty four 年). Pure; any thread.
// - A count: its cardinal ("forty two", "one thousand"), digit by digit when a zero leads
//   ("007"), but a year of two digits the scanner found after an apostrophe with "oh" ("'09" oh
//   nine); one word per digit from 10^18 up. A plain four-digit number from 1001 to 2099 is said
//   as a year, in pairs ("nineteen eighty four"), but not after a letter ("x1984"), nor with a
//   sign, nor where the scanner found it counts the noun after it (Amount::countsNoun: "1250
//   pupils" one thousand two hundred fifty pupils, "1000 dollars"; "in 1990 dollars" stays a
//   year): the year's wording for the numbers the words leave years is English's own, made here
//   (the other languages say both alike, and LuxTTS keeps its own span of years). A thousand is
//   "one thousand" ("ten hundred" is said of no year).
// - Decimals: "three point one four", "point five". Fractions: "three quarters", "one and a
//   half".
// - An ending: the right ordinal ending is read into the number ("21st" twenty first, "1,000th",
//   "2ND"); "s" after a decade is its plural ("1990s" nineteen nineties, "'80s" eighties, "2000s"
//   two thousands); any other ending is left as written ("1th" one th, "MP3s" MP three s).
// - Signs: "minus", "plus", "plus or minus" before the amount.
// - Money: the amount and the currency, singular for one; two digits after the point name the
//   minor unit ("one thousand dollars and fifty cents", "fifty cents", "three pounds and twenty
//   pence"); the scale the scanner found, a word or letters, is read before the currency ("$5
//   million" five million dollars, "$1.2 billion" one point two billion dollars, "£1.5m" one
//   point five million pounds, "$85k" eighty five thousand dollars, "5 million €" five million
//   euros, "2bn" two billion).
// - Units: "fifty percent", "one hundred eighty degrees", "minus five degrees Celsius",
//   "degrees Fahrenheit", singular for one; a unit's symbol by its name (EnglishUnitWords: "6 ft"
//   six feet, "250 g" two hundred fifty grams, "120 m²" one hundred twenty square meters, "1 km"
//   one kilometer, "a 100 m sprint" a one hundred meter sprint, "¾ mi" three quarters of a
//   mile), those English has no name for left as written ("5 h").
// - Raised digits after a letter or digit are a power: "x²" x squared, "x³" x cubed, "10⁶" ten
//   to the power of six; every other drawn number is its value ("H₂O" H two O, "①" one, "Ⅻ"
//   twelve).
// - A Roman numeral in capitals after a monarch's or pope's name is "the" and its ordinal
//   ("Elizabeth II" Elizabeth the second, "Henry VIII" Henry the eighth); after a numbering word
//   its value ("World War II" World War two, "Chapter IV" Chapter four).
// - Ranges: "five to ten" (EnglishNumberWords::rangeTo), "between five and ten", "nineteen ninety
// to two thousand", "five to ten dollars" ("$5–10");
//   a range whose ends are more than amounts reads its first end as it reads on its own, then
//   "to" ("5 kg-10 kg" five kg to ten kg), a first clock time on the hour its hour alone
//   ("9:00-18:00" nine to eighteen hundred).
// - Clock times: hours 1 to 12 as a clock says them ("nine o'clock", "ten oh five", "three
//   thirty"), other hours as a 24-hour clock ("eighteen hundred", "zero thirty", "twenty four
//   hundred"); seconds after "and" ("and thirty seconds"); with a meridiem "a m" or "p m" and no
//   "o'clock" ("nine a m", "three thirty p m", "9am" nine a m, "01:00 am" one a m), hour zero
//   before one as twelve ("00:30 am" twelve thirty a m).
// - Dates: "May sixth, twenty twenty four".
// - Telephone numbers: their groups digit by digit, a comma between groups, "plus" before the
//   country code ("five five five, one two three, four five six seven"); a North American area
//   code of hundreds as hundreds, said on from a lone 1 ("1-800-555-1234" one eight hundred, five
//   five five, one two three four); a word spelt on the dial as the word (DialWords.h), what
//   follows it said on from it ("1-800-CALL-NOW" one eight hundred, call now).
// - Sequences: "version one point two point three", "one point two point three" and numbers
//   around slashes one after another ("twenty four seven", "nine eleven"); a network address
//   with "dot", a number of three digits digit by digit ("ten dot one dot one dot two five
//   four").
// - Arithmetic: each sign's word (ArithmeticWords: "two plus two equals four", "ten divided by
//   two", "the square root of sixteen", "five by ten centimeters"), each number a count, never a
//   year, a letter as written ("two x equals ten").
// - Rates: the amount, the noun it counts as written, then "a" unit after money and "per" unit
//   after a count (RateWords: "$9.99/mo" nine dollars and ninety nine cents a month, "60
//   words/minute" sixty words per minute).
class EnglishNumberSpeller final : public NumberSpeller {
  public:
    NumberWriting writing() const override;
    bool partsWordsFromLetters() const override;
    SpelledNumber spell(const NumberForm& form, std::string_view text) const override;
    std::string_view pauseBetween(const Amount& first, const Amount& second) const override;
};

// The speller every English front end reads numbers with.
const EnglishNumberSpeller& englishNumberSpeller();

}  // namespace sonavex::Numbers
