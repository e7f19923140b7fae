#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sonavex {

// Cuts the streaming Sortformer's mel frames into chunks: each the next core with up to the
// configuration's left context before it and its whole right context after it, cut only once
// all of those are there (ContextWindowPlanner's windows). Keeps just the left context behind
// the next core.
struct SortformerChunkCutter {
    struct Chunk {
        std::vector<float> frames;
        std::int64_t length = 0;
    };

    // Mel frames, frame-major, 128 values each, from `startFeat` on not yet a core.
    std::vector<float> features;
    std::int64_t startFeat = 0;
    std::int64_t lcMel = 0;
    std::int64_t coreMel = 0;
    std::int64_t rcMel = 0;

    std::optional<Chunk> next();
};

}  // namespace sonavex
