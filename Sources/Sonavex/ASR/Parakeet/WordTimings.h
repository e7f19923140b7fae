#pragma once

#include <span>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"

namespace sonavex {

// Groups token timings into words, in order. A piece that begins with the word-start mark
// or a space opens a word; other pieces extend the word under way (or open one when none
// is). "<blank>", "<pad>" and empty pieces are ignored. Words are trimmed of spaces and tabs,
// and words left empty are dropped.
std::vector<WordTiming> buildWordTimings(std::span<const TokenTiming> tokenTimings);

}  // namespace sonavex
