#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// A month and a day written with a slash where a fraction's shape fits the pair too ("1/10"), told
// apart by the writing's words beside it (PairWords::datingWordsAfter, measuringWordsBefore): the
// pair is a date where a word that dates it stands right after it ("1/10から", "1/4まで",
// "2/3以降", "1/5の予定"), and no word right before it measures a fraction of an amount
// ("約1/3まで"). Where another such pair follows that word, both are a span of dates only if they
// count forward
// ("1/5から1/10" from the fifth to the tenth of January; "1/3から1/2" a span of fractions), and the
// second is a date with the first ("1/5から1/10"). Elsewhere the fraction is the plainer reading
// ("1/10の確率", "1/3程度"). Pure; any thread.
namespace sonavex::Numbers {

// Whether the digits from `start` to `end`, two numbers around a slash, name a month and a day
// by the words beside them.
bool wordsDateSlashPair(const ScannedText& text, std::size_t start, std::size_t end);

// A day and a month written with a slash in the writing's order at the digit at the offset
// ("15/11" in Spanish and French, "3/4" month first in English), a day the month has, with no
// letter, digit or joining mark before them and nothing that goes on with digits after them,
// where the writing's words (PairWords: dayWordsBefore and the others) make the pair a date: a
// day's preposition right before it ("on 3/4"), or its article where the pair names no fraction
// or musical metre as it stands, a common denominator (FractionInContext.h) and a numerator no
// longer, or a metre's beat of 2, 4, 8 or 16 («el 15/11», «le 12/11», «el 21/3»; «el 3/4», «el
// 6/8» and «le 10/8» stay), a span's
// opening word before it and its closing word and a second such pair after it, or its closing
// word after such a pair and an opening word («del 1/3 al 15/3», «du 12/11 au 15/11»), a word of
// a deadline or a delivery before it, past the words that link them to a day and a colon ("Due
// 3/4", «Entrega: 15/11»), or a clock time after it, past the words that link it ("3/4 at
// 10am", «le 3/4 à 10 h», «el 15/11 a las 9:30»); not where the words after it make it a part of
// a whole (FractionInContext.h: «le 1/4 de la population», "on 3/4 of the days"). None
// elsewhere: the pair is then what the other rules make of it.
std::optional<NumberForm> dayAndMonthAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
