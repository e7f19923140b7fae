// Live voice activity: chunks fed one at a time with the state handed back each time, and the
// speech start and end events they raise.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sonavex/VAD/VadStreamingStep.h"
#include "TestSupport/NonFiniteValues.h"
#include "VadHarness.h"

using namespace vadtest;
using sonavex::VadSegmentationConfig;
using sonavex::VadStreamEvent;
using sonavex::VadStreamResult;
using sonavex::VadStreamState;
using Kind = sonavex::VadStreamEvent::Kind;

namespace {

using testsupport::floatNotANumber;

// An event as the tables spell it: the index of the chunk that raised it, its kind, the sample it
// names and that sample in seconds. The chunk and the sample are separate facts, since a start is
// moved back and an end is raised some chunks after the silence began.
struct Expected {
    int chunk;
    Kind kind;
    std::int64_t sample;
    double time;  // at three decimal places
};

// Feeds one chunk of `chunkSamples` per probability, handing each state back; the results.
std::vector<VadStreamResult> stream(VadManager& manager, std::size_t count,
                                    std::size_t chunkSamples = 4096,
                                    const VadSegmentationConfig& config = {},
                                    bool returnSeconds = true, int timeResolution = 3) {
    std::vector<VadStreamResult> results;
    VadStreamState state = manager.makeStreamState();
    for (std::size_t i = 0; i < count; ++i) {
        // The audio is a constant 0.1, because the harness's script supplies the probabilities
        // that decide the events.
        results.push_back(manager.processStreamingChunk(
            std::vector<float>(chunkSamples, 0.1f), state, config, returnSeconds, timeResolution));
        // The new state comes back in the result, so without this assignment each chunk would be
        // judged as the first of a fresh stream.
        state = results.back().state;
    }
    return results;
}

// Chunks without an event drop out here, which is why the index is stored with each event. A
// missing time becomes -1, a value that no table uses.
std::vector<Expected> eventsOf(const std::vector<VadStreamResult>& results) {
    std::vector<Expected> events;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (const auto& event = results[i].event) {
            events.push_back(
                {static_cast<int>(i), event->kind, event->sampleIndex, event->time.value_or(-1)});
        }
    }
    return events;
}

// Times are compared exactly, which works because the expected literals are themselves at three
// places. This operator and PrintTo stand in the namespace of Expected so that GoogleTest finds
// them by argument-dependent lookup.
bool operator==(const Expected& a, const Expected& b) {
    return a.chunk == b.chunk && a.kind == b.kind && a.sample == b.sample && a.time == b.time;
}

void PrintTo(const Expected& e, std::ostream* out) {
    *out << "chunk " << e.chunk << (e.kind == Kind::speechStart ? " start " : " end ") << e.sample
         << " at " << e.time;
}

}  // namespace

// Samples run at 16000 a second and a chunk holds 4096. A start is the first sample of its chunk
// less 1600 of padding, held at 0 or above: chunk 2 begins at 8192, which gives 6592, or 0.412 s.
// An end is the end of the first silent chunk, less one chunk, plus the padding: 16384 - 4096 +
// 1600 = 13888, or 0.868 s.
TEST(VadStreamingTest, ChunkSequencesRaiseTheirEvents) {
    struct Case {
        const char* name;
        std::vector<float> probabilities;
        std::vector<Expected> events;
    };
    // An end waits until enough samples have passed since the first silent chunk ended: 8192 are
    // too few, 12288 suffice. In the not-a-number row the silence counts from 12288 and chunk 5
    // brings the stream to 24576, a sufficient gap, yet the end waits for the 0.1 of chunk 6.
    // Where speech clears a silence, the count restarts at 20480, so the end comes at chunk 7 as
    // 20480 - 4096 + 1600 = 17984.
    const std::vector<Case> cases = {
        {"speech from the first chunk starts at 0", {0.9f}, {{0, Kind::speechStart, 0, 0.0}}},
        {"a start moves back by the padding",
         {0.1f, 0.1f, 0.9f},
         {{2, Kind::speechStart, 6592, 0.412}}},
        {"the end is measured from the end of the first silent chunk",
         {0.9f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f},
         {{0, Kind::speechStart, 0, 0.0}, {6, Kind::speechEnd, 13888, 0.868}}},
        {"between the thresholds the silence keeps running",
         {0.9f, 0.9f, 0.9f, 0.1f, 0.8f, 0.8f, 0.1f},
         {{0, Kind::speechStart, 0, 0.0}, {6, Kind::speechEnd, 13888, 0.868}}},
        {"not a number neither starts nor ends anything",
         {floatNotANumber, 0.9f, 0.1f, floatNotANumber, floatNotANumber, floatNotANumber, 0.1f},
         {{1, Kind::speechStart, 2496, 0.156}, {6, Kind::speechEnd, 9792, 0.612}}},
        {"speech clears a running silence",
         {0.9f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f},
         {{0, Kind::speechStart, 0, 0.0}, {7, Kind::speechEnd, 17984, 1.124}}},
        {"silence before any speech does nothing", {0.1f, 0.0f, 0.5f}, {}},
        {"the stream starts again after an end",
         {0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.85f},
         {{0, Kind::speechStart, 0, 0.0},
          {4, Kind::speechEnd, 5696, 0.356},
          {5, Kind::speechStart, 18880, 1.18}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VadHarness harness;
        auto manager = harness.manager({.script = probabilitiesByChunk(c.probabilities)});

        const auto results = stream(*manager, c.probabilities.size());

        EXPECT_THAT(eventsOf(results), ::testing::ElementsAreArray(c.events));
        for (std::size_t i = 0; i < results.size(); ++i) {
            // Not a number is unequal even to itself, so EXPECT_EQ would fail on a correct result.
            if (std::isnan(c.probabilities[i])) {
                EXPECT_TRUE(std::isnan(results[i].probability));
            } else {
                EXPECT_EQ(results[i].probability, c.probabilities[i]);
            }
            // The count advances for each chunk, including those whose probability is not a
            // number.
            EXPECT_EQ(results[i].state.processedSamples, 4096 * static_cast<std::int64_t>(i + 1));
        }
    }
}

// Chunk 3 is the first silent one and ends at 4 * 4096 = 16384, which becomes the pending end. The
// 0.8 of chunk 4 leaves both that sample and the triggered flag alone, and the 0.9 of chunk 5
// clears the pending end.
TEST(VadStreamingTest, TheStateCarriesThePendingSilenceAndTheModelsState) {
    VadHarness harness;
    auto manager =
        harness.manager({.script = probabilitiesByChunk({0.9f, 0.9f, 0.9f, 0.1f, 0.8f, 0.9f})});

    const auto results = stream(*manager, 6);

    EXPECT_TRUE(results[2].state.triggered);
    EXPECT_EQ(results[2].state.tempEndSample, std::nullopt);
    EXPECT_EQ(results[3].state.tempEndSample, 16384);
    EXPECT_EQ(results[4].state.tempEndSample, 16384);
    EXPECT_TRUE(results[4].state.triggered);
    EXPECT_EQ(results[5].state.tempEndSample, std::nullopt);
    // The model's state travels with the stream's.
    EXPECT_EQ(results[5].state.modelState.hiddenState[0], 6.0f);
    const auto calls = harness.log->calls();
    // The sixth model call received exactly the hidden state that the fifth result handed back.
    EXPECT_EQ(calls[5].hiddenState, results[4].state.modelState.hiddenState);
    EXPECT_EQ(manager->makeStreamState(), VadStreamState::initial());
    EXPECT_EQ(VadStreamState::initial().modelState, VadState::initial());
}

// The caller feeds 2048 samples at a time, half of what a model call receives, so the two sizes
// give different answers wherever they could be confused.
TEST(VadStreamingTest, TheStreamAdvancesByTheCallersChunkWhileTheModelSeesFourThousandNinetySix) {
    VadHarness harness;
    auto manager = harness.manager({.script = probabilitiesByChunk({0.1f, 0.9f, 0.9f})});
    VadStreamState state;
    std::vector<std::optional<VadStreamEvent>> events;
    for (int i = 0; i < 3; ++i) {
        const auto result =
            manager->processStreamingChunk(ramp(2048, 2048.0f * i), state, {}, false, 3);
        state = result.state;
        events.push_back(result.event);
    }

    // Three chunks of 2048; counting the model's input instead would give 12288.
    EXPECT_EQ(state.processedSamples, 6144);
    // The second chunk ends at 4096: its start, 2048, less the padding.
    ASSERT_TRUE(events[1]);
    EXPECT_EQ(events[1]->sampleIndex, 448);
    EXPECT_TRUE(events[1]->isStart());
    EXPECT_FALSE(events[1]->isEnd());
    // With returnSeconds false the event carries its sample index and no time.
    EXPECT_EQ(events[1]->time, std::nullopt);
    const auto calls = harness.log->calls();
    ASSERT_EQ(calls.size(), 3u);
    // The second chunk holds 2048 to 4095. The caller's last sample sits at index 2047 and is
    // repeated up to index 4095 to fill the model's input.
    EXPECT_EQ(calls[1].chunk[2047], 4095.0f);
    EXPECT_EQ(calls[1].chunk[4095], 4095.0f);
    // The context is the last 64 samples of the previous padded input, which are repeats of that
    // chunk's final 2047.
    EXPECT_EQ(calls[1].context, std::vector<float>(64, 2047.0f));
}

TEST(VadStreamingTest, EventTimesAreRoundedToTheRequestedPlaces) {
    struct Case {
        std::int64_t sample;
        int places;
        double time;
    };
    // A half rounds away from zero: 8000 samples are 0.5 s and give 1, where rounding to even
    // would give 0. Negative places round to tens, so 240000 samples, 15 s, give 20. One sample is
    // 0.0000625 s, hence 0.0001 at four places and 0.00006 at five. At 400 or -400 places the
    // power of ten is beyond a double's range, and the seconds come back unrounded.
    const std::vector<Case> cases = {
        {6592, 3, 0.412},   {6592, 1, 0.4},      {6592, 0, 0.0},     {13888, 0, 1.0},
        {8000, 0, 1.0},     {24000, 0, 2.0},     {13888, 2, 0.87},   {13888, 6, 0.868},
        {1, 4, 0.0001},     {1, 5, 0.00006},     {160000, -1, 10.0}, {240000, -1, 20.0},
        {6592, 400, 0.412}, {6592, -400, 0.412},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sample) + " at " + std::to_string(c.places));
        EXPECT_DOUBLE_EQ(sonavex::streamEventTime(c.sample, c.places), c.time);
    }
    // The seconds themselves, unrounded, when the places are too many to scale by.
    EXPECT_EQ(sonavex::streamEventTime(1, 400), 1.0 / 16000.0);
}

// 0.5 passes 0.45 and starts speech. 0.35 lies between the thresholds and opens no silence; had it
// done so, the end would come at chunk 3. 0.29 opens it at 12288, chunk 4 reaches 20480, and the
// gap of 8192 meets the 8000 required. Without padding the end is 12288 - 4096 = 8192.
TEST(VadStreamingTest, ExplicitThresholdsAndPaddingShapeTheEvents) {
    VadSegmentationConfig config;
    config.negativeThreshold = 0.3f;  // speech from 0.3 + 0.15
    config.speechPadding = 0;
    config.minSilenceDuration = 0.5;  // 8000 samples
    VadHarness harness;
    auto manager =
        harness.manager({.script = probabilitiesByChunk({0.5f, 0.35f, 0.29f, 0.2f, 0.2f})});

    const auto results = stream(*manager, 5, 4096, config, true, 3);

    EXPECT_THAT(eventsOf(results),
                ::testing::ElementsAre(Expected{0, Kind::speechStart, 0, 0.0},
                                       Expected{4, Kind::speechEnd, 8192, 0.512}));
}

TEST(VadStreamingTest, AFailingModelCallLeavesTheCallersStateUsable) {
    VadHarness harness;
    bool failOnce = true;
    // The flag limits the fault to one call, so the same chunk can be sent again and succeed.
    auto manager = harness.manager({.script = [&](const VadQuery& query) -> float {
        if (query.chunk == 1 && failOnce) {
            failOnce = false;
            throw std::runtime_error("a passing fault");
        }
        return query.chunk == 0 ? 0.9f : 0.1f;
    }});
    const auto first = manager->processStreamingChunk(ramp(4096), {}, {}, true, 3);

    // The model's runtime_error reaches the caller as a VadError. No result is returned, so
    // first.state remains the state to go on from.
    EXPECT_THROW(manager->processStreamingChunk(ramp(4096), first.state, {}, true, 3),
                 sonavex::VadError);
    const auto retried = manager->processStreamingChunk(ramp(4096), first.state, {}, true, 3);

    EXPECT_EQ(retried.probability, 0.1f);
    // The failed attempt left no trace: the stream stands at two chunks, the pending end is the
    // end of the second, and the hidden state's 2 matches two completed chunks.
    EXPECT_EQ(retried.state.processedSamples, 8192);
    EXPECT_EQ(retried.state.tempEndSample, 8192);
    EXPECT_EQ(retried.state.modelState.hiddenState[0], 2.0f);

    // A manager that was given no model reports the same error type as a model that fails.
    sonavex::VadManager empty(VadConfig{}, noModel);
    EXPECT_THROW(empty.processStreamingChunk(ramp(4096), {}, {}, true, 3), sonavex::VadError);
}
