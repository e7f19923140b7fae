#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's years counted in an era (see NumberScanner.h, rules 1 and 8), in a writing
// that counts years so (JapaneseEras.h): an era's capital before a year, with a point or none,
// that the year's own frame makes one of the era (年 after it, a month and a day after it, or a
// point after the capital with no name of a thing after the year), never a slot's, a rating's or a
// formula's letters ("M.2のSSD", "R18", "H2O"). The look back stops at the capital and the point.
// Pure; any thread.
namespace sonavex::Numbers {

// The era a whole year at the form is counted in, and where the era's capital stands, at which the
// form then starts: its capital and a point right before it ("H.30に", "S.64"), where no word of an
// alphabet or katakana follows it right after, past a blank or の ("M.2のSSD", "M.2スロット"), or
// its capital right before it with 年 right after it ("H27年度", "S60年生まれ"); none else.
struct EraYear {
    const ImperialEra* era = nullptr;
    std::size_t start = 0;
};
std::optional<EraYear> eraYearOf(const ScannedText& text, const NumberForm& form,
                                 const Amount& amount);

// A date at the digit at the offset whose year an era's capital before it counts, a point after
// the capital or none, then its month and day parted by points or by slashes ("R5.10.1",
// "H.30.4.1", "S60/4/1"); the form starts at the capital.
std::optional<NumberForm> eraDateAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
