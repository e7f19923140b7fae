#pragma once

#include <cstdint>
#include <vector>

namespace sonavex {

// One chunk of mel frames for the network: `features` start leftOffset frames before the
// core, frame-major with melFeatures values a frame, zero-padded to chunkMelFrames frames;
// `length` frames are valid, leftOffset and rightOffset of them context.
struct Nemotron3Chunk {
    std::vector<float> features;
    std::int64_t length = 0;
    std::int64_t leftOffset = 0;
    std::int64_t rightOffset = 0;
};

}  // namespace sonavex
