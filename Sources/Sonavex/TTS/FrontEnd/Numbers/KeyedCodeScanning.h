#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's codes one keys in (see NumberScanner.h, rule 2): the digits right after a
// noun that names a code to be entered or shown (CodeWords.h: "验证码是825301", "取件码为
// 5-1-2038", "暗証番号4821"), read as a telephone number's groups are, digit by digit and group by
// group. The look back stops at the noun, a few characters before the digits. Pure; any thread.
namespace sonavex::Numbers {

// The code at the digit at the offset, a Telephone of its groups; none where no noun before it
// names one, or where the digits go on as another number or a word counts them.
std::optional<NumberForm> keyedCodeAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers
