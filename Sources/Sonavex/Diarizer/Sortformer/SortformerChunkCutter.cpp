/*
 * Slices buffered mel frames into overlapping chunks and discards the ones already used. next()
 * asks the planner for the window at the caller's cursor and returns a view into the buffer, so a
 * run of chunks can be taken before advanceTo() erases anything.
 */
#include "Sonavex/Diarizer/Sortformer/SortformerChunkCutter.h"

#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"
#include "Sonavex/Shared/ContextWindowPlanner.h"

namespace sonavex {

namespace {

constexpr std::int64_t bands = SortformerConfig::melFeatures;

}  // namespace

std::optional<SortformerChunkCutter::Chunk> SortformerChunkCutter::next(std::int64_t& cursor,
                                                                        bool closed) const {
    const ContextWindowPlanner planner(coreMel, lcMel, rcMel);
    const auto available = static_cast<std::int64_t>(features.size()) / bands;
    const auto window = planner.window(cursor, available);
    if (!window) {
        return std::nullopt;
    }
    const bool whole = planner.hasWholeRightContext(*window);
    if (!whole && !closed) {
        return std::nullopt;
    }
    // The right context is the start of the next core, so the cursor stops at the core's end; the
    // closing chunk has consumed everything and moves it to the window's end.
    cursor = whole ? window->coreEnd : window->end;
    return Chunk{std::span<const float>(features).subspan(
                     static_cast<std::size_t>(window->first * bands),
                     static_cast<std::size_t>(window->length() * bands)),
                 window->length(), window->rightContext()};
}

void SortformerChunkCutter::advanceTo(std::int64_t cursor) {
    startFeat = cursor;
    // Only the left context of the next core stays behind it.
    const std::int64_t spent = ContextWindowPlanner(coreMel, lcMel, rcMel).keepFrom(cursor);
    if (spent >= 1) {
        features.erase(features.begin(), features.begin() + spent * bands);
        // Keeps startFeat on the same frame after the erase: with 40 frames spent, 48 becomes 8.
        startFeat -= spent;
    }
}

}  // namespace sonavex
