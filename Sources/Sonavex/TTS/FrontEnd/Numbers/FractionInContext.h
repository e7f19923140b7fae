#pragma once

#include <cstddef>
#include <cstdint>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// Whether the words right around digits parted by a slash make them a fraction whatever the
// denominator, as a language's OutOfWords name them (see NumberScanner.h for the rule): the
// whole named after them ("Only 11/30 of voters", «1/15 del sueldo», «7/30 des voix»), a noun
// of parts after them («3/40 partes»), or a word of a part before them ("a fraction of 1/30").
// Pure; any thread.
namespace sonavex::Numbers {

// Whether the fraction written from `start` to `end` is one by the words around it: a proper
// fraction only, and no month and day of the writing after a word that names a day ("on 11/30
// of last year"), nor one whose whole is a year or a time of the calendar ("11/30 of 2023",
// "1/15 of next year").
bool wordsMakeFraction(const ScannedText& text, std::size_t start, std::size_t end,
                       std::int64_t numerator, std::int64_t denominator);

}  // namespace sonavex::Numbers
