// Token-level removal of what a continued window decodes again at its start: the overlap
// between windows means the new tokens may open with a run the earlier output already ends
// with, or hold one a little way in.

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/TokenDuplicateRemoval.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/TokenDeduplication/SequenceMatcher.h"

namespace sonavex {

namespace {

// Longest earlier run the bounded search looks for.
constexpr int maxBoundedSearchLength = 15;

// A token with its frame, or -1 when it has none; two tokens match when their ids are equal
// and, when both have frames, their frames are close.
struct TimedToken {
    int id = 0;
    std::int64_t timestamp = -1;
};

std::vector<TimedToken> timed(std::span<const int> ids,
                              std::optional<std::span<const int>> timestamps) {
    const bool hasFrames = timestamps && timestamps->size() == ids.size();
    std::vector<TimedToken> tokens;
    tokens.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        tokens.push_back({ids[i], hasFrames ? (*timestamps)[i] : -1});
    }
    return tokens;
}

}  // namespace

DuplicateRemoval removeDuplicateTokenSequence(
    std::span<const int> previous, std::span<const int> current, int maxOverlap,
    std::optional<std::span<const int>> previousTimestamps,
    std::optional<std::span<const int>> currentTimestamps, int frameTolerance,
    const std::unordered_set<int>* punctuationTokens, int boundarySearchFrames,
    const AppLogger& logger) {
    int removedCount = 0;
    // A sentence-final mark that ends the earlier output and opens the new tokens is one mark.
    if (punctuationTokens && !previous.empty() && !current.empty() &&
        previous.back() == current.front() && punctuationTokens->contains(current.front())) {
        current = current.subspan(1);
        if (currentTimestamps && !currentTimestamps->empty()) {
            currentTimestamps = currentTimestamps->subspan(1);
        }
        removedCount = 1;
    }

    const auto earlier = timed(previous, previousTimestamps);
    const auto later = timed(current, currentTimestamps);
    const auto matches = [frameTolerance](const TimedToken& left, const TimedToken& right) {
        if (left.id != right.id) {
            return false;
        }
        if (left.timestamp < 0 || right.timestamp < 0) {
            return true;
        }
        const std::int64_t distance = left.timestamp > right.timestamp
                                          ? left.timestamp - right.timestamp
                                          : right.timestamp - left.timestamp;
        return distance <= frameTolerance;
    };

    if (const auto overlap =
            SequenceMatcher::findSuffixPrefixMatch(earlier, later, maxOverlap, matches)) {
        logger.debug("Found exact suffix-prefix overlap of length " +
                     std::to_string(overlap->length));
        removedCount += overlap->length;
        current = current.subspan(static_cast<std::size_t>(overlap->length));
    } else {
        const int maxSearchLength =
            std::min(static_cast<int>(previous.size()), maxBoundedSearchLength);
        if (const auto duplicate = SequenceMatcher::findBoundedSubstringMatch(
                earlier, later, maxSearchLength, boundarySearchFrames, matches)) {
            logger.debug("Found duplicate sequence length=" + std::to_string(duplicate->length) +
                         " at currStart=" + std::to_string(duplicate->rightStartIndex) +
                         " (boundarySearch=" + std::to_string(boundarySearchFrames) + ")");
            const int dropped = duplicate->rightStartIndex + duplicate->length;
            removedCount += dropped;
            current = current.subspan(static_cast<std::size_t>(dropped));
        }
    }
    return {{current.begin(), current.end()}, removedCount};
}

}  // namespace sonavex
