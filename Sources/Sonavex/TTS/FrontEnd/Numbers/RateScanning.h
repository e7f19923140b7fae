#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's rates: a slash after an amount, past its unit's symbol or a noun it
// counts, and a unit of the writing's RateWords after it ("$9.99/mo", "5 km/day", "60
// words/minute", «1.200 €/mes», "8元/斤", "2000円/人"; see NumberScanner.h for the rule). Pure;
// any thread.
namespace sonavex::Numbers {

// The rate after the amount, whose form and unit's symbol end at `end`; none where no slash and
// unit of the writing's follow, or the amount names rather than counts (a code, a year, a date, a
// power, a Roman numeral).
std::optional<Rate> rateAfter(const ScannedText& text, const Amount& amount, std::size_t end);

}  // namespace sonavex::Numbers
