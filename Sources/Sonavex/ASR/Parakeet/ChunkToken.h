#pragma once

namespace sonavex {

// One decoded token of a long recording. Frames are encoder frames of 1,280 samples (80 ms)
// counted from the start of the whole recording, not of the chunk that decoded the token.
struct ChunkToken {
    int token = 0;
    int timestamp = 0;
    float confidence = 0;
    // Frames the decoder moved on after the token.
    int duration = 0;

    bool operator==(const ChunkToken&) const = default;
};

}  // namespace sonavex
