// The timing line both Chatterbox managers log after a synthesis.

#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTimingLine.h"

#include <gtest/gtest.h>

namespace sonavex::tests {
namespace {

struct ChatterboxTimingCase {
    std::int64_t sampleCount;
    std::int64_t tokenCount;
    ChatterboxTimings timings;
    const char* line;
};

TEST(ChatterboxTimingLineTest, FormatsLengthTokensAndTruncatedTimes) {
    const ChatterboxTimingCase cases[] = {
        {24000,
         40,
         {0.0125, 0.9, 30, 0.4999, 1.0},
         "Synthesized 1.00s (40 tokens): prefill 12ms, decode 30.0ms/token, flow 499ms, "
         "vocoder 1000ms"},
        // Under two decode steps the decode time is divided by 1.
        {0,
         0,
         {0, 0.25, 0, 0, 0},
         "Synthesized 0.00s (0 tokens): prefill 0ms, decode 250.0ms/token, flow 0ms, vocoder 0ms"},
        {12000,
         4,
         {0, 0.25, 1, 0, 0},
         "Synthesized 0.50s (4 tokens): prefill 0ms, decode 250.0ms/token, flow 0ms, vocoder 0ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatterboxTimingLine(c.sampleCount, c.tokenCount, c.timings), c.line);
}

}  // namespace
}  // namespace sonavex::tests
