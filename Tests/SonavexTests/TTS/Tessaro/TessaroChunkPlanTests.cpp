// The Tessaro chunk plan: which chunks speak, their ids, the silence before each (chosen by the
// chunk before, even a skipped one), and the joined audio it foresees from a rate, a quarter
// more per chunk and never beyond a full bucket.

#include "Sonavex/TTS/Tessaro/Pipeline/TessaroChunkPlan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"

namespace sonavex::tests {
namespace {

using Ids = std::vector<std::int32_t>;

std::int32_t idOf(const char* symbol) {
    return TessaroSymbols::sequence(symbol).at(0);
}

TEST(TessaroChunkPlanTest, SkippedChunksHaveNoIdsNorSilenceButSetTheNextOnesSilence) {
    // Digits are no symbol; a comma decides through trailing blanks; a syllabic "n" is two
    // symbols, its combining mark being one.
    const TessaroChunkPlan plan({"42", "ab.", "x", "c,  \t", "n\u0329", "7", "?"});
    ASSERT_EQ(plan.size(), 7u);
    const bool spoken[] = {false, true, true, true, true, false, true};
    const std::size_t pauses[] = {0, 1920, 5280, 1920, 2160, 0, 1920};
    for (std::size_t chunk = 0; chunk < plan.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(plan.isSpoken(chunk), spoken[chunk]);
        EXPECT_EQ(plan.pauseBefore(chunk), pauses[chunk]);
    }
    EXPECT_EQ(plan.ids(0), Ids{0});
    EXPECT_EQ(plan.ids(1), (Ids{0, idOf("a"), 0, idOf("b"), 0, idOf("."), 0}));
    EXPECT_EQ(plan.ids(4), (Ids{0, idOf("n"), 0, 175, 0}));
    EXPECT_EQ(plan.ids(6), (Ids{0, idOf("?"), 0}));
}

TEST(TessaroChunkPlanTest, ForeseesTheRestAtTheGivenRateAQuarterMoreAndAtMostABucket) {
    // Ids: 7, none, 11, 3, and 481 for 240 symbols.
    const TessaroChunkPlan plan({"ab.", "42", "defgh", "i", std::string(240, 'k')});
    const std::size_t bucket = 2048 * 256;
    struct Case {
        std::size_t next;
        std::size_t joined;
        double samplesPerId;
        std::size_t expected;
    };
    const Case cases[] = {
        // After the first chunk at 100 samples an id: 1375, 375 and 60,125 samples, each after
        // the silence of the chunk before.
        {1, 700, 100.0, 700 + (1920 + 1375) + (1920 + 375) + (1920 + 60125)},
        // A slower rate rounds each chunk up; the long chunk is held to one bucket.
        {3, 3000, 1000.1, 3000 + (1920 + 3751) + (1920 + bucket)},
        // Nothing left: what is joined.
        {5, 123456, 100.0, 123456},
        // Skipped chunks and a zero rate leave the silences alone.
        {1, 0, 0.0, 3 * 1920},
    };
    for (const auto& [next, joined, samplesPerId, expected] : cases) {
        SCOPED_TRACE(next);
        EXPECT_EQ(plan.expectedSamples(next, joined, samplesPerId), expected);
    }
}

}  // namespace
}  // namespace sonavex::tests
