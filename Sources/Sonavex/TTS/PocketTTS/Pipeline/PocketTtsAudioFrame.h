#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Concurrency/AsyncStream.h"

namespace sonavex::PocketTtsSynthesizer {

// One decoded frame of a Pocket frame stream: 1,920 samples at 24 kHz (80 ms).
struct AudioFrame {
    std::vector<float> samples;
    // The step within its chunk, from 0 in every chunk.
    std::int64_t frameIndex = 0;
    // The chunk, from 0, of `chunkCount` chunks of the synthesis.
    std::int64_t chunkIndex = 0;
    std::int64_t chunkCount = 0;
    // Set by sessions only: the utterance the frame belongs to.
    std::optional<std::int64_t> utteranceIndex;
};

// Frames in order as each is decoded, buffered without bound; it ends when the text is done,
// with the error that stopped generation, or early when its consumer goes.
using FrameStream = platform::concurrency::AsyncStream<AudioFrame>;

}  // namespace sonavex::PocketTtsSynthesizer
