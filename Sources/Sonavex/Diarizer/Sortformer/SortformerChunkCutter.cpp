#include "Sonavex/Diarizer/Sortformer/SortformerChunkCutter.h"

#include <algorithm>

#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"

namespace sonavex {

namespace {

constexpr std::int64_t bands = SortformerConfig::melFeatures;

}  // namespace

std::optional<SortformerChunkCutter::Chunk> SortformerChunkCutter::next() {
    const auto available = static_cast<std::int64_t>(features.size()) / bands;
    const std::int64_t end = std::min(available, startFeat + coreMel);
    if (startFeat >= end || available < end + rcMel) {
        return std::nullopt;
    }
    const std::int64_t left = std::min(startFeat, lcMel);
    const std::int64_t first = startFeat - left;
    Chunk chunk;
    chunk.frames.assign(features.begin() + first * bands, features.begin() + (end + rcMel) * bands);
    chunk.length = end + rcMel - first;
    startFeat = end;
    // Only the left context of the next core stays behind it.
    const std::int64_t spent = end - lcMel;
    if (spent >= 1) {
        features.erase(features.begin(), features.begin() + spent * bands);
        startFeat -= spent;
    }
    return chunk;
}

}  // namespace sonavex
