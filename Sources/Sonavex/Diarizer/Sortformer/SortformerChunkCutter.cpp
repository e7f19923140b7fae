#include "Sonavex/Diarizer/Sortformer/SortformerChunkCutter.h"

#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"
#include "Sonavex/Shared/ContextWindowPlanner.h"

namespace sonavex {

namespace {

constexpr std::int64_t bands = SortformerConfig::melFeatures;

}  // namespace

std::optional<SortformerChunkCutter::Chunk> SortformerChunkCutter::next() {
    const ContextWindowPlanner planner(coreMel, lcMel, rcMel);
    const auto available = static_cast<std::int64_t>(features.size()) / bands;
    const auto window = planner.window(startFeat, available);
    if (!window || !planner.hasWholeRightContext(*window)) {
        return std::nullopt;
    }
    Chunk chunk;
    chunk.frames.assign(features.begin() + window->first * bands,
                        features.begin() + window->end * bands);
    chunk.length = window->length();
    startFeat = window->coreEnd;
    // Only the left context of the next core stays behind it.
    const std::int64_t spent = planner.keepFrom(startFeat);
    if (spent >= 1) {
        features.erase(features.begin(), features.begin() + spent * bands);
        startFeat -= spent;
    }
    return chunk;
}

}  // namespace sonavex
