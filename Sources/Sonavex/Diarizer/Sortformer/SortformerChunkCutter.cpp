#include "Sonavex/Diarizer/Sortformer/SortformerChunkCutter.h"

#include <algorithm>

#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"

namespace sonavex {

namespace {

constexpr std::int64_t bands = SortformerConfig::melFeatures;

}  // namespace

std::optional<SortformerChunkCutter::Chunk> SortformerChunkCutter::next(std::int64_t& cursor,
                                                                        bool closed) const {
    const auto available = static_cast<std::int64_t>(features.size()) / bands;
    const std::int64_t end = std::min(available, cursor + coreMel);
    if (cursor >= end) {
        return std::nullopt;
    }
    const bool whole = available >= end + rcMel;
    if (!whole && !closed) {
        return std::nullopt;
    }
    const std::int64_t right = whole ? rcMel : available - end;
    const std::int64_t first = cursor - std::min(cursor, lcMel);
    const std::int64_t length = end + right - first;
    cursor = whole ? end : available;
    return Chunk{std::span<const float>(features).subspan(static_cast<std::size_t>(first * bands),
                                                          static_cast<std::size_t>(length * bands)),
                 length, right};
}

void SortformerChunkCutter::advanceTo(std::int64_t cursor) {
    startFeat = cursor;
    // Only the left context of the next core stays behind it.
    const std::int64_t spent = cursor - lcMel;
    if (spent >= 1) {
        features.erase(features.begin(), features.begin() + spent * bands);
        startFeat -= spent;
    }
}

}  // namespace sonavex
