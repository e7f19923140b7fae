/*
 * Turns merged tokens into timings with text. Each timing goes through appendClipped, which
 * settles overlap against the previous entry only, so tokens must come in time order. The clip
 * duration is applied last.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedTokenTimings.h"

#include <algorithm>
#include <utility>

#include "Sonavex/Shared/TokenText.h"

namespace sonavex::UnifiedTokenTimings {

std::string tokenText(std::string_view piece) {
    return token_text::withWordMarksAsSpaces(piece);
}

void appendClipped(std::vector<TokenTiming>& timings, TokenTiming timing) {
    // Two tokens on one frame starting at 0.40 s leave the first with zero length, 0.40 to 0.40,
    // rather than a negative one.
    if (!timings.empty() && timings.back().endTime > timing.startTime) {
        timings.back().endTime = std::max(timing.startTime, timings.back().startTime);
    }
    timings.push_back(std::move(timing));
}

std::vector<TokenTiming> fromMergedTokens(
    std::span<const ChunkToken> merged, double secondsPerFrame,
    const std::unordered_map<std::int64_t, std::string>& vocabulary,
    std::optional<double> clipDuration) {
    std::vector<TokenTiming> timings;
    for (const ChunkToken& token : merged) {
        const auto piece = vocabulary.find(token.token);
        // An unknown id adds no entry, so it does not clip the token before it either.
        if (piece == vocabulary.end()) {
            continue;
        }
        const double start = token.timestamp * secondsPerFrame;
        appendClipped(timings, {.token = tokenText(piece->second),
                                .tokenId = token.token,
                                .startTime = start,
                                .endTime = start + secondsPerFrame,
                                .confidence = token.confidence});
    }
    if (clipDuration && !timings.empty() && *clipDuration < timings.back().endTime) {
        timings.back().endTime = std::max(*clipDuration, timings.back().startTime);
    }
    return timings;
}

}  // namespace sonavex::UnifiedTokenTimings
