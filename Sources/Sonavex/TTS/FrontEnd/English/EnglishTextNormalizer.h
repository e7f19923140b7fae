#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/RegularExpression.h"

// Rewrites what an English phonemizer cannot read as English words: roman-numeral list markers
// and every number. Numbers are found by the one number scanner and worded by the English
// number speller (EnglishNumberSpeller.h says how each form is read); beyond the largest power
// the number words name, a number is one word per digit. Pure functions over expressions
// compiled once; callable from any thread. Never fails: a roman numeral beyond 39 stays as
// written, and no digit, look-alike number or vulgar fraction is left for a phonemizer.
namespace sonavex::EnglishTextNormalizer {

// The text an English phonemizer is handed: the roman enumerators spelled
// (spellRomanEnumerators), then every number read by the English speller. Bytes that are no
// well-formed UTF-8 are kept as they stand, the numbers between them read.
std::string normalize(std::string_view text);

// Roman numerals 1 to 39 standing as list markers, "(iv)" or "ii." / "ii)" at the start of a
// line or after one of ";:,." and a blank, as cardinal words; the markup around them stays.
// With two or more candidates all are spelled; a lone one only when self-evident.
std::string spellRomanEnumerators(std::string_view text);

// Seven numeric rewrites: meridiem times, decades, decimals, ordinals, leading-zero digit strings,
// years and cardinals (an integer from 10^18 up one word per digit), found by the one number
// scanner and read in the English speller's words (NumericFormsSpeller.h). A number touching a
// letter, a digit, ".", "," or ":" is never read piecemeal: "1,000", "A4" and a bare "3:30" are
// left as written, as is every other form the scanner finds (money, units, ranges, dates,
// telephone numbers). `normalize` reads every number instead.
std::string spellNumericForms(std::string_view text);

// The roman-numeral candidates of the text as written: the parenthesised ones in text order,
// then the enumerators in text order, only those with a value from 1 to 39.
std::vector<std::string> romanEnumeratorMatches(std::string_view text);

// A lower-case token that is "i", or of two or more characters not all "x": "ii", "iv", "xi"
// are; "v", "x", "xx" and every upper-case token are not.
bool isSelfEvidentEnumerator(std::string_view token);

// Whether any scalar of the text has a numeric type (digits of any script, vulgar fractions):
// the sign that the number words did not reach a number.
bool containsDigit(std::string_view text);

// A match's capture groups: index 0 the whole match, then one per group ("" when the group
// took no part). The answer replaces the whole match; none leaves it as it is.
using MatchTransform = std::function<std::optional<std::string>(const std::vector<std::string>&)>;

// The text with every match of the expression transformed, from the last match to the first;
// replacements are never read again.
std::string apply(const platform::text::RegularExpression& expression, std::string_view text,
                  const MatchTransform& transform);

}  // namespace sonavex::EnglishTextNormalizer
