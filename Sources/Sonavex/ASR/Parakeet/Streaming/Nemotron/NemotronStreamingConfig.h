#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace sonavex {

// The English streaming transducer's dimensions and streaming geometry. A default-constructed
// value describes the 2,240 ms model; "metadata.json" beside the models describes each.
struct NemotronStreamingConfig {
    int sampleRate = 16000;
    // Mel bands per frame.
    int melFeatures = 128;
    // New mel frames per chunk, one per 160 samples.
    int chunkMelFrames = 224;
    int chunkMs = 2240;
    // Mel frames of the previous chunk put in front of each chunk.
    int preEncodeCache = 9;
    // Mel frames of one encoder input: the cache and the chunk.
    int totalMelFrames = 233;
    // Vocabulary size without the blank.
    int vocabSize = 1024;
    int blankIdx = 1024;
    int encoderDim = 1024;
    // Width and layers of the prediction network's recurrent state.
    int decoderHidden = 640;
    int decoderLayers = 2;
    std::vector<std::int64_t> cacheChannelShape = {1, 24, 70, 1024};
    std::vector<std::int64_t> cacheTimeShape = {1, 24, 1024, 8};

    // Samples of one chunk: chunkMelFrames × 160.
    std::int64_t chunkSamples() const { return std::int64_t{chunkMelFrames} * 160; }

    // Reads "metadata.json". A key that is missing, or whose value is not an integer (for the
    // shapes, a list of integers), takes the 1,120 ms model's value: chunk 112 frames, 1,120
    // ms, 121 total frames, everything else as the defaults. Read and parse errors pass
    // through; a top level that is not an object is ASRError processingFailed "Invalid
    // metadata.json format"; values that cannot describe a model (a chunk of no frames, total
    // frames below the pre-encode cache, a dimension that is not positive or is beyond what
    // arrays can hold, a blank outside 32 bits) are processingFailed naming the key.
    static NemotronStreamingConfig fromMetadata(const std::filesystem::path& file);

    bool operator==(const NemotronStreamingConfig&) const = default;
};

}  // namespace sonavex
