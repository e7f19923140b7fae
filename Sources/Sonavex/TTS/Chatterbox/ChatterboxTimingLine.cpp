/*
 * Formats the figures of one synthesis as a single log line. The audio length comes from the
 * sample count at 24 kHz, and the stage times turn from seconds into milliseconds: 36,000 samples
 * read as 1.50s, and a prefill of 0.0129 seconds as 12ms.
 */
#include "Sonavex/TTS/Chatterbox/ChatterboxTimingLine.h"

#include <algorithm>
#include <cstdio>

namespace sonavex {

namespace {

constexpr double chatterboxLogSampleRate = 24000.0;

// Whole milliseconds, truncated.
std::string chatterboxMilliseconds(double seconds) {
    return std::to_string(static_cast<std::int64_t>(seconds * 1000.0));
}

}  // namespace

std::string chatterboxTimingLine(const ChatterboxTimings& timings) {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.2f",
                  static_cast<double>(timings.sampleCount) / chatterboxLogSampleRate);
    char perToken[32];
    // Counting no steps as one keeps the division defined, so a run without decoding prints a
    // number. 1.5 seconds over 60 steps gives 25.0.
    std::snprintf(perToken, sizeof perToken, "%.1f",
                  timings.decodeSeconds * 1000.0 /
                      static_cast<double>(std::max<std::int64_t>(timings.decodeSteps, 1)));
    return "Synthesized " + std::string(duration) + "s (" + std::to_string(timings.tokenCount) +
           " tokens): prefill " + chatterboxMilliseconds(timings.prefillSeconds) + "ms, decode " +
           perToken + "ms/token, flow " + chatterboxMilliseconds(timings.flowSeconds) +
           "ms, vocoder " + chatterboxMilliseconds(timings.vocoderSeconds) + "ms";
}

}  // namespace sonavex
