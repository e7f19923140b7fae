#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/ChunkToken.h"

namespace sonavex {

// The token timings of the unified recognizers: a token decoded on an encoder frame starts
// there and nominally lasts one frame, but never runs past the start of the token after it.
namespace UnifiedTokenTimings {

// The piece as it reads: every "▁" a space.
std::string tokenText(std::string_view piece);

// Appends the timing after clipping the last one's end to the new start (never before the last
// one's own start).
void appendClipped(std::vector<TokenTiming>& timings, TokenTiming timing);

// One timing per merged token whose id has a piece, each starting at its frame and lasting one
// frame, clipped as appendClipped does. With a clip duration the last end is moved back to it
// when it lies beyond, yet never before the last token's start.
std::vector<TokenTiming> fromMergedTokens(
    std::span<const ChunkToken> merged, double secondsPerFrame,
    const std::unordered_map<std::int64_t, std::string>& vocabulary,
    std::optional<double> clipDuration);

}  // namespace UnifiedTokenTimings

}  // namespace sonavex
