#pragma once

#include <optional>
#include <string>
#include <string_view>

// The abbreviations LuxTTS spells out before it reads numbers: twenty short words ("Dr", "Mrs",
// "Co", "etc", "btw"...) found as whole words in any letter case, each replaced by its lower-case
// expansion; a period after one stays ("Dr. Smith" gives "doctor. Smith"). A whole word is parted
// from what stands around it as an expression's "\b" parts it (letters, digits and marks of every
// script join a word), and letters compare as Unicode folds their case ("Mrſ" is "Mrs").
// - "ft" after a number, a blank apart at most, is the number's unit, which the number words
//   name ("6 ft" six feet), and elsewhere a fort ("Ft. Worth").
// - "St" with its capital, right after a name or an ordinal, blanks apart ("Elm St.", "5th St"),
//   is a street unless a name follows it ("Mount St. Helens"); everywhere else a saint
//   ("St. Louis", "Elm st").
// - A word between a point, "@" or slash after a letter or digit and another before a lower-case
//   letter or digit is a label of an address ("bbc.co.uk", "jo.st@mail.com"), which the number
//   reader says piece by piece: it stays as written.
// The text is walked once, word by word; bytes beyond ASCII are looked at only beside a word
// that may be an abbreviation, so a text costs the same whatever its characters. Pure; any
// thread.
namespace sonavex::LuxTtsAbbreviations {

// The text with its abbreviations spelled out; the text itself where it holds none.
std::string expanded(std::string text);

// The text with its abbreviations spelled out; nothing where it holds none, so that a caller
// that keeps the text need not copy it.
std::optional<std::string> expandedWhereAny(std::string_view text);

}  // namespace sonavex::LuxTtsAbbreviations
