#pragma once

#include <cstdint>
#include <string>

namespace sonavex {

// Where the time of one Chatterbox synthesis went, as both synthesizers report it.
struct ChatterboxTimings {
    double prefillSeconds = 0;
    // The whole decode loop, from the seeded state to the last token.
    double decodeSeconds = 0;
    // Tokens sampled, the stop token included.
    std::int64_t decodeSteps = 0;
    double flowSeconds = 0;
    double vocoderSeconds = 0;
};

// "Synthesized <s>s (<n> tokens): prefill <ms>ms, decode <ms>ms/token, flow <ms>ms, vocoder
// <ms>ms" for `sampleCount` samples made from `tokenCount` tokens: the audio length at 24 kHz
// with two decimals, whole milliseconds truncated, and the decode time per step with one
// decimal (divided by 1 under two steps).
std::string chatterboxTimingLine(std::int64_t sampleCount, std::int64_t tokenCount,
                                 const ChatterboxTimings& timings);

}  // namespace sonavex
