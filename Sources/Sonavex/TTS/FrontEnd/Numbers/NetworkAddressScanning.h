#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's network addresses written as four numbers parted by points (see
// NumberScanner.h for the rule). Pure; any thread.
namespace sonavex::Numbers {

// Four numbers from 0 to 255 parted by points at the digit at the offset, none of more than one
// digit led by a zero and one at least of three digits, alone ("10.1.1.254", "192.168.0.1",
// "192.168.0.1:8080"): a sequence marked as a network address. A version or the number of a part
// of a text counts up from one and stays small ("2.0.0.1", "Linux 2.4.9.2", "11.1.3.7"), where an
// address's numbers run to 255; so four numbers below a hundred stay a sequence ("10.0.0.1"
// reads as it always has). None where a point groups thousands in the writing and every number
// after the first has three digits («192.168.100.200» is an amount in Spanish), nor before a
// unit's sign.
std::optional<NumberForm> networkAddressAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
