#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WrittenFraction.h"

// The number scanner's amounts: a quantity with its sign, currency, unit and suffix, and two
// amounts that make a range (see NumberScanner.h for the rules). Pure; any thread.
namespace sonavex::Numbers {

// An amount, or a range of two, at the offset: at a sign, a currency sign, a digit, a bare
// decimal mark, a vulgar fraction or a look-alike number.
std::optional<NumberForm> amountFormAt(const ScannedText& text, std::size_t offset);

// An elided century at the apostrophe at the offset: a decade ("'80s"), or a year of a
// century's first decade ("'09").
std::optional<NumberForm> elidedCenturyAt(const ScannedText& text, std::size_t offset);

// A fraction written with digits at the digit at the offset: digits around the fraction slash
// ("3⁄4"), or around a slash when they make a fraction rather than two numbers ("3/4", "3/2",
// "1/2,000"; "24/7", "9/11", "12/05" and "1/2/3" are numbers apart), the slash with one blank on
// each side where ideographs or kana stand right around the digits ("1 / 4を", "1 / 3的人").
std::optional<WrittenFraction> writtenFractionAt(const ScannedText& text, std::size_t offset);

// A unit's sign after a number that ends at the offset, right after it or after one blank, with
// no digit after the sign ("%", " %", "°", "°C", "℃", "℉"): the unit and where its sign ends.
struct UnitSign {
    Unit unit = Unit::none;
    std::size_t end = 0;
};
std::optional<UnitSign> unitSignAfter(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
