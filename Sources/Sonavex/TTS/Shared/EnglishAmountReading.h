#pragma once

#include <string>
#include <string_view>

// The English normalizer's amount stage. It walks the text character by character instead of
// matching expressions, because how an amount reads hangs on what stands on both sides of its
// digits (a sign, a blank of any width, a unit word, a fraction) and its digits may be of any
// script. Pure; callable from any thread; never fails.
namespace sonavex::EnglishTextNormalizer {

// The forms that a sign, a unit word or a separator around the digits decides, read in one
// pass before the numeric rewrites; a number standing on its own on the left (not after an
// ASCII letter, a digit, ".", "," or ":"; a letter of another script is parted by a blank):
// - a percent sign ("%" or "％") after a number, right after it or after one blank: "fifty
//   percent";
// - a currency sign ($ € £ ¥ and their full-width forms) before a number, or after one (also
//   ¢): the number and the unit, singular for one ("one dollar", "five euros"); two digits
//   after the point read as the minor unit ("one thousand dollars and fifty cents", "three
//   pounds and twenty pence", "fifty cents"; yen have none); a scale word after the number
//   comes before the unit ("$5 million": "five million dollars");
// - a minus: U+2212 before a number, or a hyphen before one at the start, after white space,
//   an opening bracket or quote or "=" ("minus five"; "5-10" and "well-known" stay);
// - a clock time without a.m. or p.m., hours 0 to 23: "nine o'clock", "ten oh five", "eighteen
//   thirty", "eighteen hundred"; a time with them is left to the meridiem rewrite;
// - a decimal without an integer part: "point five";
// - vulgar fractions (½, ¾, ⅛ ...) wherever they stand, and digits around the fraction slash
//   ("3⁄4"), alone or after a whole number: "one half", "one and a half", "two and three
//   quarters";
// - thousands grouped by blanks ("1 000", no-break and thin spaces too), unless a further
//   number follows after a blank or a digit and a blank come before ("555 123 4567");
// - a four-digit number before a unit or currency word ("1000 dollars") as a cardinal, not a
//   year, unless "in" comes before it ("in 1990 dollars").
// A number the forms do not read is left whole for the rewrites, its digits of any script made
// ASCII digits. The words are parted by a blank from a letter or digit they touch.
std::string spellAmounts(std::string_view text);

}  // namespace sonavex::EnglishTextNormalizer
