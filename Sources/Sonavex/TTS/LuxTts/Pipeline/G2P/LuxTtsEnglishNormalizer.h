#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Rewrites raw English text into what the LuxTTS phonemizer reads: typographic and East Asian
// punctuation as ASCII, twenty abbreviations spelled out, and numbers, money, fractions,
// decimals, percentages, ordinals, times and dates as English words. Nothing else changes: no
// case folding, no collapsing of white space (the number words are padded with spaces, so
// double spaces appear; the phonemizer tolerates them), and no decimal digit of any script
// left. Time linear in the text's length, however long its runs of digits. Pure functions over
// tables and expressions compiled once; callable from any thread. The word calls below are
// LuxTTS's number words, kept in Numbers/LuxTtsNumberWords.h, which its speller reads with.
namespace sonavex::LuxTtsEnglishNormalizer {

// normalizeNumbers(the abbreviations expanded in mapPunctuations(text)). An abbreviation is
// matched as a whole word in any letter case and replaced by its lower-case expansion; a period
// after it stays ("Dr. Smith" gives "doctor. Smith").
std::string normalize(std::string_view text);

// The fifteen literal replacements, in order: fullwidth and ideographic marks, curly quotes,
// and "⋯", three middle dots, three katakana middle dots and "..." as "…".
std::string mapPunctuations(std::string_view text);

// The numbers of the text in words, as LuxTtsNumberSpeller reads each number the shared number
// scanner finds: counts, years, decimals, fractions, percentages, degrees, signs, ordinals,
// money, ranges, clock times, dates, telephone numbers, versions and numbers drawn as
// look-alikes ("①", "x²"), in any script's digits. The text between the numbers is copied as it
// is, bytes that are no UTF-8 too. Text with no digit and no character beyond ASCII comes back
// unchanged.
std::string normalizeNumbers(std::string_view text);

// The words of the number: no "and", scales joined by ", " ("one million, two hundred
// thirty-four thousand, five hundred sixty-seven"), tens and units by "-", no scale past
// "trillion", "minus " first for a negative number.
std::string cardinalWords(std::int64_t number);

// The ordinal of the leading digit run of the text, whatever suffix follows ("1th" gives
// "first"); the text unchanged when it does not start with a digit.
std::string ordinalWords(std::string_view text);

// Cardinal words made ordinal at their last word (after the last space or hyphen): "one" to
// "first", "twenty-one" to "twenty-first", "twenty" to "twentieth", "hundred" to "hundredth".
std::string ordinalize(std::string_view cardinal);

// A digit run read as a count, never as a year, with a leading and a trailing space; a run too
// long for a 64-bit integer is read digit by digit.
std::string countWords(std::string_view digits);

// Each digit's cardinal, parted by single spaces ("zero five"), with no space around.
std::string digitWords(std::string_view digits);

// A digit run read as a number, with a leading and a trailing space; 1001 to 2999 as years
// ("nineteen oh five", "twenty twenty-four", "two thousand seven"). A run too long for a 64-bit
// integer is read digit by digit.
std::string expandNumber(std::string_view digits);

// "n/d" in words, padded with spaces: "one half", "one quarter", "three quarters", "five
// halves", otherwise the numerator's cardinal and the denominator's ordinal, never plural
// ("two third").
std::string expandFraction(std::string_view numerator, std::string_view denominator);

// The amount after "$" (digits, dots and commas) as digits and units, the phrase moneyPhrase
// builds, padded with spaces: " 5 dollars, 50 cents ", " 1 cent ", " zero dollars "; the cents
// are not scaled ("1.5" has five cents). Three or more dot-separated parts are kept as written,
// followed by " dollars ".
std::string expandDollars(std::string_view amount);

}  // namespace sonavex::LuxTtsEnglishNormalizer
