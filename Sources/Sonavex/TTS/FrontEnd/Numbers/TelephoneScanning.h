#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's telephone numbers (see NumberScanner.h for the shapes it takes for one).
// Pure; any thread.
namespace sonavex::Numbers {

// A telephone number at the digit at the offset, or at "+" before a country code: one of the
// shapes a telephone number has, or one a word around it makes a telephone number of (see
// TelephoneWords.h).
std::optional<NumberForm> telephoneAt(const ScannedText& text, std::size_t offset);

// A telephone number with its area code in parentheses at the "(" at the offset, a blank, a
// hyphen or nothing after them: "(555) 123-4567", "(617)-555-0134".
std::optional<NumberForm> parenthesisedTelephoneAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
