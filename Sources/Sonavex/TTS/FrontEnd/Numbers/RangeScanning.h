#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's ranges joined by a hyphen (see NumberScanner.h for the rules): which
// pairs of amounts a hyphen makes a range of, and the first end of a range whose ends are more
// than amounts. Pure; any thread.
namespace sonavex::Numbers {

// Whether a hyphen right after the amount `from`, which starts at `start`, and right before the
// amount `to`, which ends at `end`, makes the two a range: the same currency or unit on both
// sides, or two bare numbers that count up ("20-30", "1990-2000", "1990-95", "10-20%") and are
// not written as a local telephone number ("555-1234": an exchange no 0 or 1 leads, and a line
// that ends in no round hundred, with no unit after it: "250-1250 mg" is a range) nor as a model
// after its maker's name ("Boeing 737-800"). A
// pair that the words around it call a score is found as one before (ScoreScanning.h). With
// `spaced`, a blank stands on either side of the hyphen ("$5 - $10"), and only the same currency
// or unit on both sides makes a range.
bool hyphenMakesRange(const ScannedText& text, std::size_t start, const Amount& from,
                      const Amount& to, std::size_t end, bool spaced);

// Whether two amounts right around a hyphen that make no range are two numbers said apart
// (Range::apart): a bare number first, with no sign, currency, unit or scale, a bare number
// second, with no currency before it, no digits joined to them on either side, no sign of
// arithmetic or caret of a power before them and no "=" after them ("40-3", "A330-300", "Boeing
// 767-300"; not "1-2-3", "5-3=2", "1 + 2-1", "2^16-1").
bool hyphenPartsNumbers(const ScannedText& text, std::size_t start, const Amount& from,
                        const Amount& to, std::size_t end);

// Whether two whole numbers joined by a hyphen, the first from `start`, are a model's designation
// after its maker's name (Range::model): one word right before them after one blank, a capital
// first and the rest in lower case, with no plural's "s" at its end, then three digits with no
// zero at their end and a round count of hundreds, as makers number a model and its series
// ("Boeing 737-800", "Boeing 777-300"; not "pages 120-300", "Boeing 737-850", "the 737-800").
bool namesModel(const ScannedText& text, std::size_t start, const Quantity& from,
                const Quantity& to);

// The length of the writing's own range mark at the offset ("～", "〜"), with the combining
// marks it carries; 0 for anything else. Such a mark makes a range as an en dash does.
std::size_t rangeMarkLengthAt(const ScannedText& text, std::size_t offset);

// The first end of a range and its dash at the digit at the offset (RangeOpening): two clock
// times ("9:00-18:00"), an hour before a clock time with a meridiem ("7-10am", "6.30-9.30pm"),
// or two ends that carry the same words after their numbers ("1000円-2000円", "9h-18h",
// "3月8日-3月10日", "3月8日-10日"). The dash is a hyphen, an en dash or one of the writing's
// range marks ("1000円～2000円").
std::optional<NumberForm> rangeOpeningAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
