#pragma once

#include <cstddef>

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

}  // namespace sonavex::Numbers
