#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneWords.h"

// The number scanner's telephone numbers (see NumberScanner.h for the shapes it takes for one).
// Pure; any thread.
namespace sonavex::Numbers {

// The last number of a text the scanner looked at as one that a word around it may make a
// telephone number of, where its groups start and end, and what it offers a number after it as
// an alternative: what announced it, none when nothing did or it was no telephone number. A
// service number offered after it ("拨打110或119", "call 911, 999 or 112") takes it from here
// rather than from a look back through the whole list, so that a list of any length is read in
// time linear in its length.
struct CalledNumber {
    std::size_t start = 0;
    std::size_t end = 0;
    TelephoneWords::Announcement announcement = TelephoneWords::Announcement::none;
};

// A telephone number at the digit at the offset, or at "+" before a country code: one of the
// shapes a telephone number has, or one a word around it makes a telephone number of (see
// TelephoneWords.h). `lastCandidate` is what the scanner keeps between the numbers of one
// text; the form found is the same whatever it holds.
std::optional<NumberForm> telephoneAt(const ScannedText& text, std::size_t offset,
                                      std::optional<CalledNumber>& lastCandidate);

// Whether a run of `digits` digits at the offset, with no separator and digit after it, may be
// what telephoneAt finds or keeps as a candidate: a postcode's five digits or more, or the size and
// first digit of one of the language's service numbers. A year or a count in prose is neither, and
// asks telephoneAt nothing.
bool mayBeTelephoneRunAt(const ScannedText& text, std::size_t offset, std::size_t digits);

// A telephone number with its area code in parentheses at the "(" at the offset, a blank, a
// hyphen or nothing after them: "(555) 123-4567", "(617)-555-0134".
std::optional<NumberForm> parenthesisedTelephoneAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
