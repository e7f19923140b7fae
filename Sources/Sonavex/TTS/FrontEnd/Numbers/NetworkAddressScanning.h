#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's network addresses written as four numbers parted by points (see
// NumberScanner.h for the rule). Pure; any thread.
namespace sonavex::Numbers {

// Four numbers from 0 to 255 parted by points at the digit at the offset, none of more than one
// digit led by a zero, alone ("10.1.1.254", "192.168.0.1", "192.168.0.1:8080"): a sequence
// marked as a network address. None after a word that names a version or a numbered part
// (DigitGroupWords.h: "version 2.0.0.1"), where a point groups thousands in the writing and
// every number after the first has three digits («192.168.100.200» is an amount in Spanish), nor
// before a unit's sign.
std::optional<NumberForm> networkAddressAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
