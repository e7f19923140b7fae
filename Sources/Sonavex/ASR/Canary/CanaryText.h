#pragma once

#include <span>
#include <string>

#include "Sonavex/ASR/Shared/Tokenizer.h"

namespace sonavex {

// The text of the Canary decoder's token ids: the tokenizer's text of them (pieces joined,
// "▁" as spaces, spaces and tabs trimmed), with every control tag such as "<|en|>" deleted
// and spaces and tabs trimmed again.
std::string canaryText(std::span<const int> tokenIds, const Tokenizer& tokenizer);

}  // namespace sonavex
