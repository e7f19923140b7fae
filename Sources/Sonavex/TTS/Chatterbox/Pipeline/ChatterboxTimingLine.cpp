/*
 * Formats the sample count, token count and stage timings of one synthesis as a single log line,
 * giving decoding as a mean per step and the other stages as totals.
 */
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTimingLine.h"
#include "Platform/Text/NumberFormatting.h"

#include <algorithm>

namespace sonavex {

namespace {

constexpr double chatterboxLogSampleRate = 24000.0;

// Whole milliseconds, truncated.
std::string chatterboxMilliseconds(double seconds) {
    // The cast drops the fraction, so 0.0129 s prints as 12.
    return std::to_string(static_cast<std::int64_t>(seconds * 1000.0));
}

}  // namespace

std::string chatterboxTimingLine(std::int64_t sampleCount, std::int64_t tokenCount,
                                 const ChatterboxTimings& timings) {
    const std::string duration =
        platform::text::fixedDecimal(static_cast<double>(sampleCount) / chatterboxLogSampleRate, 2);
    // 2.5 s over 100 steps gives 25.0. Raising the divisor to at least 1 avoids dividing by zero
    // when no step was counted.
    const std::string perToken = platform::text::fixedDecimal(
        timings.decodeSeconds * 1000.0 /
            static_cast<double>(std::max<std::int64_t>(timings.decodeSteps, 1)),
        1);
    return "Synthesized " + duration + "s (" + std::to_string(tokenCount) + " tokens): prefill " +
           chatterboxMilliseconds(timings.prefillSeconds) + "ms, decode " + perToken +
           "ms/token, flow " + chatterboxMilliseconds(timings.flowSeconds) + "ms, vocoder " +
           chatterboxMilliseconds(timings.vocoderSeconds) + "ms";
}

}  // namespace sonavex
