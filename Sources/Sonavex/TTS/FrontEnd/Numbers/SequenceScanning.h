#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's sequences: numbers joined by points or slashes that make no amount, date
// or common fraction (see NumberScanner.h). Pure; any thread.
namespace sonavex::Numbers {

// Numbers parted by points or slashes at the digit at the offset: "1.2.3", "192.168.0.1",
// "24/7".
std::optional<NumberForm> sequenceAt(const ScannedText& text, std::size_t offset);

// A version at the "v" or "V" at the offset: "v1.2", "V2.0.1".
std::optional<NumberForm> versionAt(const ScannedText& text, std::size_t offset);

// Whether digits around a slash make a common fraction: a numerator from 1 below a denominator
// of 2 to 10, 12, 16, 32, 64 or 100 ("3/4"; "9/11" and "24/7" are two numbers).
bool isCommonFraction(std::string_view numerator, std::string_view denominator);

}  // namespace sonavex::Numbers
