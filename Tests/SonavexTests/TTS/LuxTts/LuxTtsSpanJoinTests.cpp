// How LuxTTS spans join through the shared loop with the LuxTTS join: the part of each span kept
// (leading silence trimmed to 30 ms after the first span, trailing silence trimmed to 30 ms
// where the clause goes on), the crossfade over 1440 samples, and a span's audio made into the
// next span's prompt.

#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSpanJoin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsMelExtractor.h"
#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"

namespace sonavex::tests {
namespace {

using LuxTtsContinuation::SpeechRuns;
using LuxTtsSpanJoin::SampleRange;
using Samples = std::vector<float>;

// The part of a span the shared loop keeps, as the manager hands it a span: its samples, the
// bounds of its speech runs and whether it keeps its trailing silence, at a place in the plan
// that is first or not and never last.
SampleRange keptBySharedJoin(std::size_t sampleCount, const SpeechRuns& runs, bool first,
                             bool keepsTail) {
    const ChunkAudio span{Samples(sampleCount, 0.5f), LuxTtsSpanJoin::speechBounds(runs),
                          keepsTail};
    return LuxTtsSpanJoin::audioJoin().keptRange(span, ChunkPlace{first ? 0u : 1u, 3});
}

TEST(LuxTtsSpanJoinTest, KeepsWhatEachPlaceInTheRecordingNeeds) {
    // Speech in 10 ms windows 20 … 219 and 300 … 399 of 48,000 samples (100 windows).
    const SpeechRuns speech{{{20, 220}, {300, 400}}, 480};
    const SpeechRuns early{{{1, 50}}, 480};
    struct Case {
        std::string name;
        SpeechRuns runs;
        bool first;
        bool keepsTail;
        SampleRange expected;
    };
    const std::vector<Case> cases = {
        {"the first span keeps its leading silence", speech, true, true, {0, 200'000}},
        {"a later span keeps 30 ms before its speech", speech, false, true, {8'160, 200'000}},
        {"mid-clause, 30 ms after the last speech", speech, false, false, {8'160, 193'440}},
        {"the first span mid-clause", speech, true, false, {0, 193'440}},
        {"speech from the start", early, false, false, {0, 25'440}},
        {"no speech keeps the span whole", SpeechRuns{{}, 480}, false, false, {0, 200'000}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(keptBySharedJoin(200'000, test.runs, test.first, test.keepsTail), test.expected)
            << test.name;
    }
    // Speech that ran into a cut end: the range never passes the samples or turns over.
    EXPECT_EQ(keptBySharedJoin(1'000, speech, false, false), (SampleRange{1'000, 1'000}));
}

// Hands the loop each planned span's audio as it stands.
ChunkStepResult<int> spanAsPlanned(const ChunkAudio& span, int state) {
    return {span, state};
}

TEST(LuxTtsSpanJoinTest, TheSharedLoopJoinsTheKeptPartsWithCrossfades) {
    ChunkPlan<ChunkAudio> plan;
    plan.chunks = {
        // The first span ends with pause punctuation: kept whole.
        {Samples(3'000, 1.0f), SampleRange{500, 2'500}, true},
        // Mid-clause: 4,000 … 8,999 kept around its speech.
        {Samples(10'000, 0.0f), SampleRange{5'440, 7'560}, false},
        // No speech, and shorter than the margin: it blends whole into the end of the recording.
        {Samples(500, 0.5f), std::nullopt, false},
        // Speech past its samples: nothing kept, nothing changes.
        {Samples(100, 0.5f), SampleRange{1'540, 1'600}, false},
    };
    const auto recording =
        synthesizeChunks(plan, 0, spanAsPlanned, LuxTtsSpanJoin::audioJoin()).samples;
    ASSERT_EQ(recording.size(), 3'000u + 5'000u - 1'440u);
    EXPECT_EQ(recording[1'559], 1.0f);
    EXPECT_EQ(recording[1'560], 1.0f);
    EXPECT_FLOAT_EQ(recording[1'560 + 719], 1.0f - 719.0f / 1'439.0f);
    EXPECT_EQ(recording[2'999], 0.0f);
    EXPECT_EQ(recording[recording.size() - 501], 0.0f);
    EXPECT_EQ(recording[recording.size() - 500], 0.0f);
    EXPECT_FLOAT_EQ(recording.back(), 0.5f);

    // A later span joining an empty recording is its kept part alone.
    Samples alone;
    LuxTtsSpanJoin::audioJoin().append(alone, plan.chunks[1], ChunkPlace{1, 3});
    EXPECT_EQ(alone, Samples(5'000, 0.0f));
    EXPECT_TRUE(
        synthesizeChunks(ChunkPlan<ChunkAudio>{}, 0, spanAsPlanned, LuxTtsSpanJoin::audioJoin())
            .samples.empty());
}

TEST(LuxTtsSpanJoinTest, TheNextPromptIsTheWholeSpanAt24kHzFittedToItsFrames) {
    // 1 s at 48 kHz becomes about 24,000 samples, fitted to 80 frames of 256.
    std::vector<float> span(48'000, 0.25f);
    const auto prompt = LuxTtsSpanJoin::nextPrompt(span, 80);
    ASSERT_EQ(prompt.size(), 20'480u);
    EXPECT_EQ(LuxTtsMelExtractor::frameCount(static_cast<std::int64_t>(prompt.size())), 80);
    EXPECT_NEAR(prompt[10'000], 0.25f, 1e-3f);

    // Longer than the span: padded with silence.
    const auto padded = LuxTtsSpanJoin::nextPrompt(span, 100);
    ASSERT_EQ(padded.size(), 25'600u);
    EXPECT_NEAR(padded[20'000], 0.25f, 1e-3f);
    EXPECT_EQ(padded.back(), 0.0f);

    EXPECT_EQ(LuxTtsSpanJoin::nextPrompt({}, 3), std::vector<float>(768, 0.0f));
}

}  // namespace
}  // namespace sonavex::tests
