#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's amounts: a quantity with its sign, currency, unit and suffix, and two
// amounts that make a range (see NumberScanner.h for the rules). Pure; any thread.
namespace sonavex::Numbers {

// An amount, or a range of two, at the offset: at a sign, a currency sign, a digit, a bare
// decimal mark, a vulgar fraction or a look-alike number.
std::optional<NumberForm> amountFormAt(const ScannedText& text, std::size_t offset);

// An elided century at the apostrophe at the offset: "'80s".
std::optional<NumberForm> elidedDecadeAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
