#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reads a short piece of text as the English words a speaker says for it, by the kind an SSML
// say-as element names, in the English number words (EnglishNumberWords.h) with compounds
// hyphenated. Pure functions over tables built once; callable from any thread.
namespace sonavex::Numbers::SayAsInterpreter {

// The words for `content` read as `interpretAs`; never fails. The kind is lower-cased and both
// are trimmed of spaces and tabs (not line breaks). Kinds:
// - "characters", "spell-out": the user-perceived characters joined by single blanks;
// - "cardinal", "number": a decimal (optional sign, digits with optional group commas, one ".",
//   digits) as "minus ", the integer part's words, " point " and one word per fraction digit;
//   otherwise the characters of numeric type and "-" read as one integer;
// - "ordinal": the characters of numeric type read as an ordinal ("twenty-first"); beyond
//   64 bits the last digit's word takes the ending ("one two ... nine zeroth");
// - "year": the characters of numeric type read as a year ("nineteen oh five", "two thousand
//   five"); the content unchanged, untrimmed, when they are no whole number;
// - "digits": one word per ASCII digit, everything else dropped;
// - "date": the digit runs as month, day and year in the order of `format` ("mdy" when none or
//   unknown; "dmy", "ymd", "md", "dm", "y", "m", "d");
// - "time": minutes (') and seconds (") as a duration, else hours and minutes of a clock time;
// - "telephone": the characters of numeric type, one word per ASCII digit;
// - "fraction": "n/d" or "w n/d" (or "w+n/d") with halves and quarters by name.
// Integers are an optional sign and ASCII digits within 64 bits, of any length for "cardinal",
// "ordinal" and "year"; their words are American: compounds hyphenated, no "and", scale words up
// to "quintillion" ("nine quintillion two hundred twenty-three quadrillion ..."). A number beyond
// 64 bits is one word per digit, "minus" first when negative ("one two three ... zero"). What a
// kind cannot read comes back as the trimmed text; an unknown kind gives the content untrimmed.
std::string interpret(std::string_view content, std::string_view interpretAs,
                      std::optional<std::string_view> format = std::nullopt);

}  // namespace sonavex::Numbers::SayAsInterpreter
