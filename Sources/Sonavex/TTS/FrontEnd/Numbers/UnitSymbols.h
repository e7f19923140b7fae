#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The symbols of units of measure the number scanner takes after an amount ("5 km", "250g",
// "120 m²", "130 km/h", "60 W"), as data, and the rules that tell a symbol from a word that
// only looks like one. Pure; any thread.
namespace sonavex::Numbers {

// The unit whose symbol stands after the amount ending at `end`, right after it or after one
// blank, when the symbol is whole: no letter, digit or mark goes on after it, nor an apostrophe
// or a sign that joins it to more ("5 km-long", "kg/m³" are no units), save a slash before a unit
// of the writing's rates (RateWords.h: "5 km/day", "10 mg/kg"). Symbols are matched in their
// case, the longest first ("m²" before "m", "kWh" before "kW"). Two take more:
// - "in" is an inch only glued to its digits ("6in") or after feet ("5 ft 10 in"): after a blank
//   it is the everyday word ("6 in a row");
// - a capital letter alone after a blank ("W", "V", "L") is no unit before a capitalised word
//   ("101 W Main Street");
// - a second's "s" is one after a blank, or glued to a number with decimals ("4 s", "1.5s"),
//   where glued to a whole number it writes a plural or a decade ("4s", "1990s"), and not as the
//   "s." after a page's number and an abbreviated word before it («p. 45 s.», the pages after);
//   the words around may yet make one a decade's plural or a letter counted (AmountInContext.h).
// None for an amount with a currency, a unit sign or a scale, nor for a number drawn as a
// look-alike.
std::optional<UnitSymbol> unitSymbolAfter(const ScannedText& text, const Amount& amount,
                                          std::size_t start, std::size_t end);

}  // namespace sonavex::Numbers
