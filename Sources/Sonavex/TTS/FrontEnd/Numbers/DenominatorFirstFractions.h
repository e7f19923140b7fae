#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WrittenFraction.h"

// Fractions written as Chinese and Japanese write them, the denominator first: "3分の1" (a third
// in Japanese), "3分之1" (in Chinese). Pure; any thread.
namespace sonavex::Numbers {

// The fraction whose denominator's digits, as the records keep them, end at the offset: 分の or
// 分之 and the numerator's digits after them. None without a digit right after the mark ("3分の
// 遅れ" is three minutes' delay), for a denominator of 0 or led by 0, and for a number of more
// than eighteen digits.
std::optional<WrittenFraction> denominatorFirstFractionAfter(const ScannedText& text,
                                                             std::string_view denominator,
                                                             std::size_t offset);

}  // namespace sonavex::Numbers
