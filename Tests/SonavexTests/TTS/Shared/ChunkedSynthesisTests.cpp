// The loop every chunking synthesizer runs, over steps that make known samples: the state each
// chunk hands the next, skipped chunks, cancellation before the first chunk and between two,
// progress, a silent recording, and the one buffer sized from the plan.

#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"

namespace sonavex::tests {
namespace {

using platform::concurrency::CancellationError;
using platform::concurrency::CancellationScope;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Samples = std::vector<float>;

// A chunk of `weight` units speaks 10 samples a unit, each the chunk's number; 0 is skipped.
struct NumberedChunk {
    int number = 0;
    std::size_t weight = 1;
};

ChunkPlan<NumberedChunk> numberedPlan(const std::vector<NumberedChunk>& chunks,
                                      std::vector<std::string> texts = {}) {
    ChunkPlan<NumberedChunk> plan{chunks, {}, std::move(texts)};
    for (const auto& chunk : chunks) {
        plan.weights.push_back(chunk.weight);
    }
    return plan;
}

// Speaks a chunk and hands on the seed after the chunk's, noting the seed it was given.
struct SeededStep {
    std::vector<std::uint64_t>* seeds;
    ChunkStepResult<std::uint64_t> operator()(const NumberedChunk& chunk, std::uint64_t seed) {
        seeds->push_back(seed);
        if (chunk.number == 0) {
            return {std::nullopt, seed + 1};
        }
        return {ChunkAudio{Samples(chunk.weight * 10, static_cast<float>(chunk.number))}, seed + 1};
    }
};

TEST(ChunkedSynthesisTest, EachChunkTakesTheStateTheOneBeforeHandedOn) {
    std::vector<std::uint64_t> seeds;
    const auto result = synthesizeChunks(numberedPlan({{1, 1}, {0, 1}, {2, 1}}), std::uint64_t{7},
                                         SeededStep{&seeds}, AudioJoin{.gapSamples = 2});
    // The skipped chunk takes its seed but nothing of it joins, not even a gap.
    EXPECT_THAT(seeds, ElementsAre(7, 8, 9));
    EXPECT_EQ(result.state, 10u);
    Samples expected(10, 1.0f);
    expected.insert(expected.end(), 2, 0.0f);
    expected.insert(expected.end(), 10, 2.0f);
    EXPECT_EQ(result.samples, expected);
}

TEST(ChunkedSynthesisTest, TheSkippedChunksTextStillChoosesThePauseAfterIt) {
    std::vector<std::uint64_t> seeds;
    const AudioJoin join{.pauseByPunctuation = PunctuationPauses{{{"?", 3}}, 1}};
    const auto result = synthesizeChunks(numberedPlan({{0, 1}, {2, 1}}, {"why?", "so"}),
                                         std::uint64_t{0}, SeededStep{&seeds}, join);
    Samples expected(3, 0.0f);
    expected.insert(expected.end(), 10, 2.0f);
    EXPECT_EQ(result.samples, expected);
}

TEST(ChunkedSynthesisTest, CancellationBeforeAnyChunkOrBetweenTwoThrowsAndReturnsNothing) {
    for (const std::size_t cancelAfter : {0u, 1u, 2u}) {
        SCOPED_TRACE(cancelAfter);
        std::stop_source stop;
        const CancellationScope scope(stop.get_token());
        if (cancelAfter == 0) {
            stop.request_stop();
        }
        std::size_t steps = 0;
        std::vector<SynthesisProgress> reports;
        const auto step = [&](const NumberedChunk& chunk, int state) {
            if (++steps == cancelAfter) {
                stop.request_stop();
            }
            return ChunkStepResult<int>{ChunkAudio{Samples(10, static_cast<float>(chunk.number))},
                                        state};
        };
        EXPECT_THROW(synthesizeChunks(numberedPlan({{1}, {2}, {3}}), 0, step, AudioJoin{},
                                      {.progress =
                                           [&](const SynthesisProgress& progress) {
                                               reports.push_back(progress);
                                           }}),
                     CancellationError);
        EXPECT_EQ(steps, cancelAfter);
        EXPECT_EQ(reports.size(), cancelAfter);
    }
}

TEST(ChunkedSynthesisTest, ProgressFollowsEveryChunkAndReachesOneOnceTheRecordingIsMade) {
    std::vector<std::uint64_t> seeds;
    std::vector<SynthesisProgress> reports;
    const ChunkedSynthesisOptions options{
        .progress = [&](const SynthesisProgress& progress) { reports.push_back(progress); }};
    synthesizeChunks(numberedPlan({{1}, {0}, {3}}), std::uint64_t{0}, SeededStep{&seeds},
                     AudioJoin{}, options);
    EXPECT_THAT(reports, ElementsAre(SynthesisProgress{1, 3}, SynthesisProgress{2, 3},
                                     SynthesisProgress{3, 3}));
    EXPECT_EQ(reports.back().fraction(), 1.0);
    EXPECT_EQ(SynthesisProgress{}.fraction(), 1.0);

    // A silent recording is the family's error: progress never reaches 1.
    reports.clear();
    const ChunkedSynthesisOptions silent{.progress = options.progress, .whenSilent = [] {
                                             throw std::runtime_error("nothing to say");
                                         }};
    EXPECT_THROW(synthesizeChunks(numberedPlan({{0}, {0}}), std::uint64_t{0}, SeededStep{&seeds},
                                  AudioJoin{}, silent),
                 std::runtime_error);
    EXPECT_THAT(reports, ElementsAre(SynthesisProgress{1, 2}));
    // Without one, the empty recording is the result.
    EXPECT_TRUE(
        synthesizeChunks(numberedPlan({{0}}), std::uint64_t{0}, SeededStep{&seeds}, AudioJoin{})
            .samples.empty());
}

TEST(ChunkedSynthesisTest, AFailingStepEndsTheCallWithItsError) {
    const auto step = [](const NumberedChunk& chunk, int state) -> ChunkStepResult<int> {
        if (chunk.number == 2) {
            throw std::invalid_argument("model failed");
        }
        return {ChunkAudio{Samples(10, 1.0f)}, state};
    };
    EXPECT_THROW(synthesizeChunks(numberedPlan({{1}, {2}, {3}}), 0, step, AudioJoin{}),
                 std::invalid_argument);
}

TEST(ChunkedSynthesisTest, TheRecordingIsSizedOnceFromTheFirstChunksPaceOverThePlan) {
    std::vector<std::uint64_t> seeds;
    struct Case {
        std::string name;
        AudioJoin join;
        std::vector<NumberedChunk> chunks;
        std::size_t size;
        std::size_t capacity;
    };
    const std::vector<Case> cases = {
        // 20 samples for 2 units: 10 a unit over 12 units, a quarter more.
        {"end to end", {}, {{1, 2}, {2, 4}, {3, 6}}, 120, 150},
        {"with the gaps between", {.gapSamples = 5}, {{1, 2}, {2, 4}, {3, 6}}, 130, 160},
        {"one chunk is exactly its samples", {}, {{4, 3}}, 30, 30},
    };
    for (const auto& test : cases) {
        const auto result = synthesizeChunks(numberedPlan(test.chunks), std::uint64_t{0},
                                             SeededStep{&seeds}, test.join);
        EXPECT_EQ(result.samples.size(), test.size) << test.name;
        EXPECT_EQ(result.samples.capacity(), test.capacity) << test.name;
    }

    // The first chunk's buffer becomes the recording: a single chunk is never copied.
    const float* made = nullptr;
    const auto step = [&](const NumberedChunk&, int state) {
        ChunkAudio audio{Samples(1000, 0.5f)};
        made = audio.samples.data();
        return ChunkStepResult<int>{std::move(audio), state};
    };
    const auto single = synthesizeChunks(numberedPlan({{1}}), 0, step, AudioJoin{});
    EXPECT_EQ(single.samples.data(), made);
}

}  // namespace
}  // namespace sonavex::tests
