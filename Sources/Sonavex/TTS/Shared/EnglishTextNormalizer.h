#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/RegularExpression.h"
#include "Sonavex/TTS/Shared/EnglishAmountReading.h"

// Rewrites what an English phonemizer cannot read as English words: roman-numeral list markers,
// percentages, money, signed numbers, clock times, vulgar fractions, decades, decimals,
// ordinals, digit strings with leading zeros, years, plain cardinals, grouped amounts and every
// other digit. Number words come from SayAsInterpreter; beyond the largest power they name, a
// number is one word per digit. Pure functions over expressions compiled once; callable from
// any thread. Never fails: a roman numeral beyond 39 stays as written, and what the numeric
// rewrites cannot read (a grouped number, a wrong ordinal suffix, a meridiem time outside 1:00
// to 12:59) is left for the last pass, which reads every digit, so that no amount is dropped on
// the way to a phonemizer.
namespace sonavex::EnglishTextNormalizer {

// spellLeftoverNumbers(spellNumericForms(spellAmounts(spellRomanEnumerators(text)))): the text
// an English phonemizer is handed, with no decimal digit left in it.
std::string normalize(std::string_view text);

// `spellAmounts`, the stage that reads amounts (percentages, money, signed numbers, clock
// times, fractions, grouped thousands), comes with EnglishAmountReading.h, included above.

// Roman numerals 1 to 39 standing as list markers, "(iv)" or "ii." / "ii)" at the start of a
// line or after one of ";:,." and a blank, as cardinal words; the markup around them stays.
// With two or more candidates all are spelled; a lone one only when self-evident.
std::string spellRomanEnumerators(std::string_view text);

// The seven numeric rewrites in order, each over the result of the one before: meridiem times,
// decades, decimals, ordinals, leading-zero digit strings, years 1000 to 2099, cardinals (an
// integer from 10^18 up one word per digit). A number touching a letter, a digit, ".", "," or
// ":" is never read piecemeal: "1,000", "A4" and a bare "3:30" are left for
// `spellLeftoverNumbers`.
std::string spellNumericForms(std::string_view text);

// What the numeric rewrites leave unread, as words, so that no decimal digit of any script
// remains; run after them:
// - a number standing on its own (the same guards as the rewrites) whose integer part has
//   digit-group commas, with an optional "." and fraction: "1,000" and "$1,000.50" read as the
//   cardinal and decimal rewrites read "1000" and "$1000.50" ("$one thousand point five zero"),
//   an integer from 10^18 up one word per digit;
// - then every other run of digits wherever it stands (touching a letter, between
//   separators), with its digit-group commas: an ordinal when "st", "nd", "rd" or "th" in
//   either case follows and is the right one ("21ST"), one word per digit when it starts with
//   a zero or the number words do not reach it, else a cardinal; hyphens turned to spaces, and
//   a blank between the words and a letter they touch ("A4" is "A four", "MP3s" "MP three s").
std::string spellLeftoverNumbers(std::string_view text);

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
