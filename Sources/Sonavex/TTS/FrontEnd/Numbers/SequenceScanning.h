#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's sequences: numbers joined by points or slashes that make no amount, date
// or fraction, and two numbers joined by a hyphen that name a shop (see NumberScanner.h). Pure;
// any thread.
namespace sonavex::Numbers {

// Numbers parted by points or slashes at the digit at the offset: "1.2.3", "192.168.0.1",
// "24/7"; or two joined by a hyphen before a noun of the writing's PairWords that names a shop
// ("7-11便利店").
std::optional<NumberForm> sequenceAt(const ScannedText& text, std::size_t offset);

// Two numbers joined by a hyphen at the digit at the offset, alone, that the writing's words
// around them make a noun, a name (PairWords::nounWordsBefore, nounOpensClause and
// nounParticlesAfter): 的 right after them at the start of their clause or after a word of place
// ("7-11的饭团", "楼下7-11的门口"), or の right before them and a case particle right after them
// ("駅前の7-11に"); none elsewhere ("在1-12的范围"). Asked after the rule of scores, whose words
// claim a pair first ("以3-1的比分").
std::optional<NumberForm> pairNamedByParticlesAt(const ScannedText& text, std::size_t offset);

// Numbers parted by the writing's middle dots after a plain whole number the amount form holds
// (PairWords::nameMarks: "3·15", "9·11事件"), or such a number alone that the writing names a day
// by, with a word right beside it that makes it the name (NumberWriting::dayNames: "618购物节",
// "京东618"), which name a day or an event: the form from the amount's start, its separator
// `middleDot`; none where no such dot and digit follow it and no such word stands beside it.
std::optional<NumberForm> dayNameAt(const ScannedText& text, const NumberForm& amountForm);

// A version at the "v" or "V" at the offset: "v1.2", "V2.0.1".
std::optional<NumberForm> versionAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
