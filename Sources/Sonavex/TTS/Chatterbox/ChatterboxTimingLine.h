#pragma once

#include <cstdint>
#include <string>

namespace sonavex {

// The durations of one Chatterbox synthesis, as both managers log them.
struct ChatterboxTimings {
    std::int64_t sampleCount = 0;
    std::int64_t tokenCount = 0;
    double prefillSeconds = 0;
    double decodeSeconds = 0;
    std::int64_t decodeSteps = 0;
    double flowSeconds = 0;
    double vocoderSeconds = 0;
};

// "Synthesized <s>s (<n> tokens): prefill <ms>ms, decode <ms>ms/token, flow <ms>ms, vocoder
// <ms>ms": the audio length at 24 kHz with two decimals, whole milliseconds truncated, and the
// decode time per step with one decimal (divided by 1 under two steps).
std::string chatterboxTimingLine(const ChatterboxTimings& timings);

}  // namespace sonavex
