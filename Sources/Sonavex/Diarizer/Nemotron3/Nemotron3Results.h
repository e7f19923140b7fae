#pragma once

#include <cstdint>
#include <vector>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"

namespace sonavex {

// The output of one chunk: frameCount rows of numSpeakers probabilities, one row per 10 ms.
struct Nemotron3ChunkResult {
    std::vector<float> probabilities;
    std::int64_t frameCount = 0;
    std::int64_t numSpeakers = Nemotron3Config::numSpeakers;
    // FIFO frames the chunk moved into the speaker cache; with none, the cache is as it was.
    std::int64_t movedFrames = 0;
};

// One stretch of one speaker's activity; the end is the time of its first inactive frame.
struct Nemotron3Segment {
    std::int64_t speakerIndex = 0;
    float startSeconds = 0;
    float endSeconds = 0;

    bool operator==(const Nemotron3Segment&) const = default;
};

}  // namespace sonavex
