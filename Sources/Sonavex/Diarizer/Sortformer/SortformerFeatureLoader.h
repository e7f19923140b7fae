#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"

namespace sonavex {

// Cuts a whole recording's log-mel frames into model chunks: each chunk is its core with up to
// the configuration's left context before it and its whole right context after it, in mel
// frames (ContextWindowPlanner's windows). Where the recording ends before a whole core and
// right context, its last frames make the last chunk with the right context there is, so that
// every frame is in a core or in the last chunk's right context.
struct SortformerFeatureLoader {
    // One chunk: its frames (frame-major, melFeatures values a frame), their count, and how
    // many of them are left and right context.
    struct Chunk {
        std::vector<float> chunk;
        std::int64_t chunkLength = 0;
        std::int64_t leftOffset = 0;
        std::int64_t rightOffset = 0;
    };

    // Chunks next() gives, the last one included.
    std::int64_t numChunks = 0;
    // Left context, right context and core, in mel frames.
    std::int64_t lc = 0;
    std::int64_t rc = 0;
    std::int64_t chunkLen = 0;
    std::int64_t melFeatures = SortformerConfig::melFeatures;
    // Every log-mel frame of the recording, frame-major.
    std::vector<float> featSeq;
    std::int64_t featLength = 0;
    std::int64_t featSeqLength = 0;
    // The next core's first frame.
    std::int64_t startFeat = 0;

    // The recording's centred log-mel frames at 16 kHz: (samples + 112) ÷ 160 + 1 of them.
    // Throws SortformerError::configurationError for a configuration out of range.
    SortformerFeatureLoader(const SortformerConfig& config, std::span<const float> audio);

    // The next chunk, or none after the last.
    std::optional<Chunk> next();
};

}  // namespace sonavex
