#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sonavex {

// Cuts the streaming Sortformer's mel frames into chunks: each the next core with up to the
// configuration's left context before it and its whole right context after it, cut only once
// all of those are there (ContextWindowPlanner's windows). At the end of a closed stream the
// last frames make one chunk with the right context there is, so that every frame is diarized
// once. Cutting moves a cursor the caller holds and leaves the frames alone; only advanceTo(),
// once the chunks have been taken, drops the frames no later chunk needs, keeping the left
// context behind the next core.
struct SortformerChunkCutter {
    struct Chunk {
        // Frame-major, 128 values a frame; valid until the frames change.
        std::span<const float> frames;
        std::int64_t length = 0;
        // Frames after the core, all of rcMel but in the last chunk of a closed stream.
        std::int64_t rightContext = 0;
    };

    // Mel frames, frame-major, 128 values each, from `startFeat` on not yet a core.
    std::vector<float> features;
    std::int64_t startFeat = 0;
    std::int64_t lcMel = 0;
    std::int64_t coreMel = 0;
    std::int64_t rcMel = 0;

    // The chunk whose core starts at `cursor` (a frame of `features`, startFeat at first), and
    // the cursor moved to the next core. None when the core or its right context is incomplete,
    // unless `closed`: then the frames left make a last chunk and the cursor moves past them.
    std::optional<Chunk> next(std::int64_t& cursor, bool closed) const;
    // Takes the cursor as the start of the next core, keeping only its left context before it.
    void advanceTo(std::int64_t cursor);
};

}  // namespace sonavex
