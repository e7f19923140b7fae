#pragma once

#include <cstdint>

namespace sonavex {

// The streaming diarizer's settings. A default-constructed value holds the defaults.
struct DiarizerConfig {
    // Base cosine-distance threshold: the speaker database matches below 1.2 times it and
    // refines a speaker's embedding below 0.8 times it.
    float clusteringThreshold = 0.7f;
    // Seconds of speech a new speaker needs, and the shortest turn emitted.
    float minSpeechDuration = 1.0f;
    // Seconds; handed to the speaker database, which only stores it.
    float minEmbeddingUpdateDuration = 2.0f;
    // Seconds; carried along, read by no stage (turns are never merged across gaps).
    float minSilenceGap = 0.5f;
    // Carried along, read by no stage (the number of speakers is never fixed).
    std::int64_t numClusters = -1;
    // Frames: the least mask mass that is embedded, and the least activity of a chunk's
    // speaker that is assigned and turned into turns.
    float minActiveFramesCount = 10.0f;
    // Adds the speaker database and the stage timings to each result.
    bool debugMode = false;
    // Seconds per chunk, taken to the nearest whole second (halves away from zero).
    float chunkDuration = 10.0f;
    // Seconds shared by consecutive chunks, taken to the nearest whole second likewise.
    float chunkOverlap = 0.0f;
};

}  // namespace sonavex
