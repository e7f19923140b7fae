#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// Whether the words right around digits parted by a slash make them a fraction whatever the
// denominator, as a language's OutOfWords name them (see NumberScanner.h for the rule): the
// whole named after them ("Only 11/30 of voters", «1/15 del sueldo», «7/30 des voix»), a noun
// of parts after them («3/40 partes»), or a word of a part before them ("a fraction of 1/30").
// Pure; any thread.
namespace sonavex::Numbers {

// Whether digits around a slash with this denominator make a fraction as they stand: halves to
// tenths, twelfths, sixteenths, thirty-seconds, sixty-fourths and hundredths. Any other makes one
// only when written with thousands separators ("1/2,000"), as no date, score or list is, or where
// the words around say so (below).
bool isCommonDenominator(std::int64_t denominator);

// Whether the fraction written from `start` to `end` is one by the words around it: a proper
// fraction only, and no month and day of the writing after a word that names a day ("on 11/30
// of last year"), nor one whose whole is a year or a time of the calendar ("11/30 of 2023",
// "1/15 of next year").
bool wordsMakeFraction(const ScannedText& text, std::size_t start, std::size_t end,
                       std::int64_t numerator, std::int64_t denominator);

// Whether two numbers parted by a slash name a reference, a file or a case by their sizes: a
// first of two digits more than the second or longer, a hundred times it or more, as no fraction
// is written ("Reference 512/3", «el expediente 345/2»; "22/7" may be one).
bool namesReference(std::string_view first, std::string_view second);

// Whether digits parted by a slash whose denominator could also be a day, a month or a round
// hundred (up to 31, or hundreds to a thousand), or whose numerator is larger than the
// denominator, are a fraction by where they stand where no word around them names a fraction
// (see NumberScanner.h for the rule): no date in the writing's order, no hours over the days of
// a week ("24/7"), no split of a hundred ("80/20"), no reference (namesReference: "Invoice
// 340/2"), alone on their line where the numerator is the smaller ("4/27"; "250/3" alone is two
// numbers) or after a word that opens its sentence or is written in lower case and is none of
// the writing's words before a noun (OutOfWords::beforeANoun: "Use 22/7 for pi", «Tomó 2/25.»;
// not "the 22/7 ratio").
bool standsAsFraction(const ScannedText& text, std::size_t start, std::size_t end,
                      std::int64_t numerator, std::int64_t denominator);

// Whether the words right after digits parted by a slash that end at `end` make them a part of a
// whole: a noun of parts, or a word of a part and words that name a whole that is no time of the
// calendar («3/40 partes», "3/4 of the cake", «1/12 del total», «1/4 de finale»; not "of 2023",
// «del año»).
bool wordsAfterMakeFraction(const ScannedText& text, std::size_t end);

}  // namespace sonavex::Numbers
