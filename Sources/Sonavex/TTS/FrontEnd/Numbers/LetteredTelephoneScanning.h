#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's telephone numbers spelt with letters on the dial (see NumberScanner.h for
// the rule). Pure; any thread.
namespace sonavex::Numbers {

// A telephone number at the digit at the offset whose groups, parted by hyphens, are digits or
// words of letters ("1-800-CALL-NOW", "1-800-Flowers", "800-GO-FEDEX", "1-888-555-HELP"), where
// the digits are those of a North American number: a toll-free code after "1", the words in
// capitals or with a capital first ("1-800-FLOWERS", "1-800-Flowers"), or, in three groups or
// more and the words in capitals, a toll-free code first ("800-GO-FEDEX") or an area code and an
// exchange of three digits each before four characters or more ("617-555-HELP"). Its groups are
// kept as written.
std::optional<NumberForm> letteredTelephoneAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
