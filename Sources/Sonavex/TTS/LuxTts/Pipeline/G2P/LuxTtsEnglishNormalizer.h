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
// tables; callable from any thread. The word calls below are LuxTTS's number words, kept in
// Numbers/LuxTtsNumberWords.h, which its speller reads with.
namespace sonavex::LuxTtsEnglishNormalizer {

// mapPunctuations(normalizeNumbers(the abbreviations expanded in the text with its quotes and
// ellipses mapped)): the East Asian marks that end or part sentences and clauses are mapped once
// the numbers are read, so that a number after one reads as after a sentence end ("好。110人"
// one hundred ten, not decimals). The abbreviations are those LuxTtsAbbreviations spells out, a
// period after one kept ("Dr. Smith" gives "doctor. Smith", "Elm St." "Elm street.", "6 ft"
// six feet and "Ft. Worth" fort. Worth).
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

// LuxTTS's number words, each the call of Numbers/LuxTtsNumberWords.h named after it.

// LuxTtsNumberWords::cardinal: "one million, two hundred thirty-four thousand, five hundred
// sixty-seven", "minus five".
std::string cardinalWords(std::int64_t number);

// LuxTtsNumberWords::ordinal: "21st" gives "twenty-first", "1th" "first".
std::string ordinalWords(std::string_view text);

// EnglishNumberWords::ordinalOfLastWord: "twenty-one" gives "twenty-first".
std::string ordinalize(std::string_view cardinal);

// LuxTtsNumberWords::count: " one thousand ", never a year.
std::string countWords(std::string_view digits);

// LuxTtsNumberWords::digitByDigit: "zero five".
std::string digitWords(std::string_view digits);

// LuxTtsNumberWords::numberOrYear: " nineteen oh five ", " three thousand ".
std::string expandNumber(std::string_view digits);

// LuxTtsNumberWords::fraction: " three quarters ", " two third ".
std::string expandFraction(std::string_view numerator, std::string_view denominator);

// The amount after "$" (digits, dots and commas) as digits and units, the phrase
// LuxTtsNumberWords::moneyPhrase builds, padded with spaces: " 5 dollars, 50 cents ", " 1 cent ",
// " zero dollars "; the cents are not scaled ("1.5" has five cents). Three or more
// dot-separated parts are kept as written, followed by " dollars ".
std::string expandDollars(std::string_view amount);

}  // namespace sonavex::LuxTtsEnglishNormalizer
