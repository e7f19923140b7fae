#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Chunk.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"

namespace sonavex {

// Cuts a whole recording's log-mel frames into Nemotron 3 chunks: each core of chunkLen × 8
// frames (the last one shorter) with whatever left and right context exists
// (ContextWindowPlanner's windows). Counts are in mel frames.
struct Nemotron3FeatureLoader {
    std::int64_t lcMel = 0;
    std::int64_t rcMel = 0;
    std::int64_t coreMel = 0;
    std::int64_t melFeatures = Nemotron3Config::melFeatures;
    std::int64_t capacityMel = 0;
    // Frame-major frames of the recording.
    std::vector<float> featSeq;
    std::int64_t featLength = 0;
    std::int64_t featSeqLength = 0;
    // Core start of the next chunk.
    std::int64_t startFeat = 0;

    // `featLength` valid frames among the `featSeqLength` held (both clamped to what featSeq
    // holds, so that no chunk reads past it).
    Nemotron3FeatureLoader(const Nemotron3Config& config, std::vector<float> featSeq,
                           std::int64_t featLength, std::int64_t featSeqLength);

    // The next chunk; none after the last core.
    std::optional<Nemotron3Chunk> next();
};

}  // namespace sonavex
