#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Rewrites raw English text into what the LuxTTS phonemizer reads: typographic and East Asian
// punctuation as ASCII, twenty abbreviations spelled out, and numbers, money, fractions,
// decimals, percentages and ordinals as English words. Nothing else changes: no case folding,
// no collapsing of white space (the number words are padded with spaces, so double spaces
// appear; the phonemizer tolerates them), and no decimal digit of any script left. Time
// linear in the text's length, however long its runs of digits. Pure functions over tables and
// expressions compiled once; callable from any thread.
namespace sonavex::LuxTtsEnglishNormalizer {

// normalizeNumbers(the abbreviations expanded in mapPunctuations(text)). An abbreviation is
// matched as a whole word in any letter case and replaced by its lower-case expansion; a period
// after it stays ("Dr. Smith" gives "doctor. Smith").
std::string normalize(std::string_view text);

// The fifteen literal replacements, in order: fullwidth and ideographic marks, curly quotes,
// and "⋯", three middle dots, three katakana middle dots and "..." as "…".
std::string mapPunctuations(std::string_view text);

// The number rewrites in order, each over the whole result of the one before: thousands grouped
// by spaces joined ("1 000"), commas inside digit runs removed, a minus sign before a number as
// " minus " ("-5", "−3.5"), clock times ("9:00" nine o'clock, "10:05" ten oh five), vulgar
// fractions alone or after a whole number ("1½" one and a half), "£n" as "n pounds" with its
// pence ("£3.20" three pounds twenty), dollars, "€", "¥" and "￥" before an amount and every
// currency sign after one ("5 €"), with their cents, fractions, decimals with the digits after
// the point read one by one (".5" point five, "3.1416" three point one four one six), "%" and
// "％" as " percent", ordinals with a two-letter lower-case suffix, then every digit run. An
// amount of money is read as a count, never as a year: after or before a currency sign ("$1,500"
// one thousand, five hundred dollars) and before a currency's name ("1500 dollars", "2500
// euros", "3 pence"). A digit run too long for a 64-bit integer is read digit by digit rather
// than lost. Decimal digits of other scripts (full-width "３", Arabic-Indic "٣") are first
// written as the ASCII digits of the same value, so that they are read like them. Text with no
// digit and no vulgar fraction comes back unchanged.
std::string normalizeNumbers(std::string_view text);

// The words of the number: no "and", scales joined by ", " ("one million, two hundred
// thirty-four thousand, five hundred sixty-seven"), tens and units by "-", "minus " first for a
// negative number.
std::string cardinalWords(std::int64_t number);

// The ordinal of the leading digit run of the text, whatever suffix follows ("1th" gives
// "first"); the text unchanged when it does not start with a digit.
std::string ordinalWords(std::string_view text);

// Cardinal words made ordinal at their last word (after the last space or hyphen): "one" to
// "first", "twenty-one" to "twenty-first", "twenty" to "twentieth", "hundred" to "hundredth".
std::string ordinalize(std::string_view cardinal);

// A digit run read as a number, with a leading and a trailing space; 1001 to 2999 as years
// ("nineteen oh five", "twenty twenty-four", "two thousand seven"). A run too long for a 64-bit
// integer is read digit by digit.
std::string expandNumber(std::string_view digits);

// "n/d" in words, padded with spaces: "one half", "one quarter", "three quarters", "five
// halves", otherwise the numerator's cardinal and the denominator's ordinal, never plural
// ("two third").
std::string expandFraction(std::string_view numerator, std::string_view denominator);

// The amount after "$" (digits, dots and commas) as digits and units for the number step,
// padded with spaces: " 5 dollars, 50 cents ", " 1 cent ", " zero dollars "; the cents are not
// scaled ("1.5" has five cents). Three or more dot-separated parts are kept as written,
// followed by " dollars ".
std::string expandDollars(std::string_view amount);

}  // namespace sonavex::LuxTtsEnglishNormalizer
