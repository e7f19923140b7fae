// Long recordings decoded in chunks on a pool of scripted recognizers: the windows each
// layout reads, the tokens merged across seams, progress, the worker pool, cancellation and
// failures. The scripted joint model hears every word at its onset, so the merged transcript
// must be exactly the words of the recording.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "LongAudioHarness.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkLayoutPlanning.h"

using namespace longaudiotest;
using platform::concurrency::CancellationError;
using platform::concurrency::Task;
using sonavex::ASRConfig;
using sonavex::AsrManager;
using sonavex::ASRResult;
using Read = WatchedSource::Read;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

constexpr std::int64_t chunkWithoutContext = 239360;

class ChunkSchedulingTest : public ::testing::Test {
  protected:
    ChunkSchedulingTest() { ::unsetenv("TDT_EMISSION_DELAY_FRAMES"); }

    std::shared_ptr<AsrManager> recognizerFor(AsrModelVersion version, ASRConfig config = {},
                                              int deafFrames = 0) {
        return recognizer(scriptedBundle(folder, version, options(version, deafFrames)), config);
    }

    std::shared_ptr<AsrManager> gatedRecognizerFor(AsrModelVersion version, ASRConfig config = {}) {
        return recognizer(gatedBundle(folder, version, options(version, 0), gate), config);
    }

    BundleOptions options(AsrModelVersion version, int deafFrames) const {
        return {.script = hearsOnsets(version, deafFrames), .log = log, .frontEnd = frontEnd};
    }

    ASRResult process(AsrManager& manager, const sonavex::AudioSampleSource& source,
                      const ChunkProcessor::ProgressHandler& progress = {}) {
        return ChunkProcessor::over(source).process(manager, platform::time::currentClock()->now(),
                                                    progress, std::nullopt);
    }

    // The timings of a perfect transcript of the words.
    std::vector<sonavex::TokenTiming> expected(AsrManager& manager,
                                               const std::vector<SpokenWord>& words) const {
        return timingsOf(tokensOf(words), manager.vocabulary()->pieces);
    }

    // The result is the perfect transcript: ids and frames first, for a readable failure.
    void expectWords(const ASRResult& result, AsrManager& manager,
                     const std::vector<SpokenWord>& words) const {
        const auto timings = expected(manager, words);
        ASSERT_THAT(idsAndFrames(result.tokenTimings), ElementsAreArray(idsAndFrames(timings)));
        EXPECT_EQ(result.tokenTimings, timings);
    }

    std::vector<std::int64_t> audioLengths() const {
        std::vector<std::int64_t> lengths;
        for (const auto& pass : frontEnd->passes()) {
            lengths.push_back(pass.audioLength);
        }
        return lengths;
    }

    testsupport::TemporaryDirectory folder;
    const std::shared_ptr<ScriptedModelLog> log = std::make_shared<ScriptedModelLog>();
    const std::shared_ptr<FrontEndLog> frontEnd = std::make_shared<FrontEndLog>();
    const std::shared_ptr<PassGate> gate = std::make_shared<PassGate>();
    platform::log::ScopedLogCapture capture;
};

}  // namespace

TEST_F(ChunkSchedulingTest, AQuietStartLayoutReadsEachWindowOnceAndMergesEveryWordOnce) {
    // Three minutes of words of 0.64 s with pauses of 0.64 s, and a little quiet at the end.
    const std::int64_t samples = 2880000;
    const auto words = wordsEvery(5, 16, 2245);
    WatchedSource source(speech(samples, words));
    const auto manager = recognizerFor(AsrModelVersion::ultra);

    const auto result = process(*manager, source);

    expectWords(result, *manager, words);
    EXPECT_EQ(result.duration, 180.0);
    const auto processor = ChunkProcessor::over(source);
    const auto starts = sonavex::ChunkLayoutPlanning::silenceAlignedChunkStarts(
        processor, chunkWithoutContext, 207360, false);
    const std::int64_t speechEnd = sonavex::ChunkLayoutPlanning::speechEndSamples(processor);
    const auto reads = source.windowReads();
    ASSERT_EQ(reads.size(), starts.size());
    for (std::size_t i = 0; i + 1 < reads.size(); ++i) {
        EXPECT_EQ(reads[i], (Read{starts[i].start, chunkWithoutContext})) << i;
    }
    // The last chunk reaches back over its neighbour to a whole window ending at the speech.
    EXPECT_EQ(reads.back(), (Read{speechEnd - chunkWithoutContext, chunkWithoutContext}));
    EXPECT_LT(speechEnd, samples);
    // Every window reaches the front end at its own length, padded to the model window.
    std::vector<std::int64_t> lengths;
    for (const auto& read : reads) {
        lengths.push_back(read.count);
    }
    EXPECT_THAT(audioLengths(), ::testing::UnorderedElementsAreArray(lengths));
    for (const auto& pass : frontEnd->passes()) {
        EXPECT_EQ(pass.windowSamples, 240000);
    }
}

TEST_F(ChunkSchedulingTest, TheLastChunkReachesBackAndOnlyEmitsFromItsOwnStart) {
    // Speech without pauses up to the last of 240,001 samples: the second chunk starts at
    // the regular 207,360, reads [1,280, 240,001) and emits from frame 162 on.
    const auto words = wordsEvery(0, 8, 192);
    WatchedSource source(speech(240001, words));
    const auto manager = recognizerFor(AsrModelVersion::ultra);
    std::vector<double> progress;

    const auto result = process(*manager, source, [&](double value) { progress.push_back(value); });

    EXPECT_THAT(source.windowReads(), ElementsAre(Read{0, 239360}, Read{1280, 238721}));
    EXPECT_THAT(progress, ElementsAre(239360.0 / 240001.0));
    expectWords(result, *manager, words);
}

TEST_F(ChunkSchedulingTest,
       MelContextChunksDateTheirTokensAtTheirTrueFramesAndDecodeTheirLastFrame) {
    // One minute of words with pauses. Without trimming, the mel-context models use regular
    // starts every 161 frames, each chunk after the first read from one frame before its start.
    const std::int64_t samples = 960000;
    const auto words = wordsEvery(3, 16, 745);
    for (const auto version :
         {AsrModelVersion::v2, AsrModelVersion::tdtCtc110m, AsrModelVersion::tdtJa}) {
        SCOPED_TRACE(std::string(sonavex::toString(version)));
        testsupport::TemporaryDirectory versionFolder;
        const auto versionLog = std::make_shared<ScriptedModelLog>();
        const auto manager = recognizer(scriptedBundle(
            versionFolder, version,
            {.script = hearsOnsets(version), .log = versionLog, .frontEnd = frontEnd}));
        WatchedSource source(speech(samples, words));

        const auto result = process(*manager, source);

        expectWords(result, *manager, words);
        if (version == AsrModelVersion::v2) {
            EXPECT_THAT(source.windowReads(),
                        ElementsAre(Read{0, 238080}, Read{204800, 239360}, Read{410880, 239360},
                                    Read{616960, 239360}, Read{823040, 136960}));
            // The three full windows after the first (188 valid frames) each decode their
            // last frame, 186, in the main loop.
            const auto queries = versionLog->jointQueries();
            EXPECT_EQ(std::count_if(queries.begin(), queries.end(),
                                    [](const JointQuery& q) {
                                        return q.frame == 186 && q.validFrames == 188;
                                    }),
                      3);
        }
    }
}

TEST_F(ChunkSchedulingTest, ARecordingThatEndsInQuietKeepsTheWordThatEndsItsSpeech) {
    // Speech without pauses up to frame 346, a pause, a last short word on frame 351 and
    // quiet from frame 352 (sample 450,560) to the end at 40 s. The chunk that reaches the end
    // of the speech ends exactly there, the last word on its last frame, which only the last
    // chunk's tail flush decodes.
    auto words = wordsEvery(10, 8, 350);
    words.push_back({351, 999, 1});
    WatchedSource source(speech(640000, words));
    const auto manager = recognizerFor(AsrModelVersion::ultra);
    std::vector<double> progress;

    const auto result = process(*manager, source, [&](double value) { progress.push_back(value); });

    ASSERT_TRUE(result.tokenTimings);
    EXPECT_EQ(result.tokenTimings->back().tokenId, 999);
    expectWords(result, *manager, words);
    EXPECT_THAT(source.windowReads(),
                ElementsAre(Read{0, 239360}, Read{207360, 239360}, Read{211200, 239360}));
    // Nothing is scheduled after the end of the speech, and the last chunk reports nothing.
    EXPECT_THAT(progress, ElementsAre(239360.0 / 640000, 446720.0 / 640000));
}

TEST_F(ChunkSchedulingTest, SpeechThatEndsBeforeTheSecondChunkGivesOneChunkCutAtItsEnd) {
    const auto words = wordsEvery(2, 16, 100);
    WatchedSource source(speech(599040, words));
    const auto manager = recognizerFor(AsrModelVersion::ultra);
    bool reported = false;

    const auto result = process(*manager, source, [&](double) { reported = true; });

    const std::int64_t speechEnd = (words.back().onsetFrame + 8) * frameSamples;
    EXPECT_THAT(source.windowReads(), ElementsAre(Read{0, speechEnd}));
    EXPECT_THAT(audioLengths(), ElementsAre(speechEnd));
    EXPECT_FALSE(reported);
    expectWords(result, *manager, words);
    EXPECT_EQ(result.duration, 37.44);
}

TEST_F(ChunkSchedulingTest, SpeechLostAtASeamIsDecodedAgainOnlyWhenRepairIsOn) {
    // Each window is deaf for 20 frames at either edge. The v2 chunks overlap by 25 frames,
    // so both neighbours miss the word that starts in the middle of an overlap; its gap is
    // repaired by a window centred on it (the one starting at the gap is deaf there too).
    const std::int64_t samples = 960000;
    const auto words = wordsEvery(24, 16, 720);
    WatchedSource source(speech(samples, words));
    for (const bool repairs : {true, false}) {
        SCOPED_TRACE(repairs ? "repair on" : "repair off");
        testsupport::TemporaryDirectory versionFolder;
        const auto manager = recognizer(
            scriptedBundle(versionFolder, AsrModelVersion::v2,
                           {.script = hearsOnsets(AsrModelVersion::v2, 20), .frontEnd = frontEnd}),
            ASRConfig({.seamGapRepair = repairs}));
        capture.clear();

        const auto result = process(*manager, source);

        const auto all = expected(*manager, words);
        const auto repairLines = capture.messages("ChunkProcessor");
        if (repairs) {
            EXPECT_EQ(result.tokenTimings, all);
            EXPECT_THAT(repairLines,
                        ::testing::Contains(HasSubstr("Seam-gap repair: recovered 1 tokens in ")));
        } else {
            ASSERT_TRUE(result.tokenTimings);
            EXPECT_LT(result.tokenTimings->size(), all.size());
            EXPECT_THAT(repairLines, ::testing::Not(::testing::Contains(HasSubstr("Seam-gap"))));
        }
    }
}

TEST_F(ChunkSchedulingTest, TheWorkerPoolHasTheConfiguredSize) {
    const auto words = wordsEvery(3, 16, 745);
    for (const int concurrency : {0, 1, 4}) {
        SCOPED_TRACE(concurrency);
        testsupport::TemporaryDirectory versionFolder;
        const auto manager = recognizer(
            scriptedBundle(versionFolder, AsrModelVersion::v2, options(AsrModelVersion::v2, 0)),
            ASRConfig({.parallelChunkConcurrency = concurrency}));
        WatchedSource source(speech(960000, words));
        capture.clear();

        expectWords(process(*manager, source), *manager, words);

        const auto lines = capture.messages("ChunkProcessor");
        if (concurrency == 4) {
            EXPECT_THAT(lines, ElementsAre("ChunkProcessor using worker pool of size 4"));
        } else {
            EXPECT_THAT(lines, ::testing::IsEmpty());
        }
    }
}

TEST_F(ChunkSchedulingTest, ResultsThatFinishOutOfOrderAreMergedInChunkOrder) {
    // Four v2 chunks on four workers, finishing last to first.
    const auto words = wordsEvery(3, 16, 540);
    WatchedSource source(speech(700000, words));
    const auto manager = gatedRecognizerFor(AsrModelVersion::v2);
    Task<ASRResult> transcription([&] { return process(*manager, source); });

    gate->waitForArrivals(4);
    for (int pass = 3; pass >= 0; --pass) {
        gate->release(pass);
    }

    expectWords(transcription.value(), *manager, words);
    EXPECT_EQ(source.windowReads().size(), 4u);
}

TEST_F(ChunkSchedulingTest, AFifthChunkIsReadOnlyOnceAWorkerHasFinished) {
    // Five v2 chunks on four workers; the fifth window may not be read while all four hold
    // theirs.
    const auto words = wordsEvery(3, 16, 745);
    WatchedSource source(speech(960000, words));
    std::atomic<bool> fifthReadWhileAllHeld = false;
    std::atomic<int> released = 0;
    source.onWindowRead([&](std::size_t position) {
        if (position == 4 && released.load() == 0) {
            fifthReadWhileAllHeld = true;
        }
    });
    const auto manager = gatedRecognizerFor(AsrModelVersion::v2);
    Task<ASRResult> transcription([&] { return process(*manager, source); });

    gate->waitForArrivals(4);
    released = 1;
    gate->releaseAll();

    expectWords(transcription.value(), *manager, words);
    EXPECT_FALSE(fifthReadWhileAllHeld);
    EXPECT_EQ(source.windowReads().size(), 5u);
}

TEST_F(ChunkSchedulingTest, CancellingStopsEveryWorkerAndLeavesNothingRunning) {
    const auto words = wordsEvery(3, 16, 745);
    WatchedSource source(speech(960000, words));
    const auto manager = gatedRecognizerFor(AsrModelVersion::v2);
    Task<ASRResult> transcription([&] { return process(*manager, source); });
    gate->waitForArrivals(4);

    transcription.cancel();

    EXPECT_THROW(transcription.value(), CancellationError);
    EXPECT_EQ(gate->held(), 0);
    EXPECT_EQ(gate->arrived(), 4);
    EXPECT_EQ(source.windowReads().size(), 4u);
}

TEST_F(ChunkSchedulingTest, AFailedReadEndsTheCallAfterTheRunningChunksAreCancelled) {
    const auto words = wordsEvery(3, 16, 745);
    WatchedSource source(speech(960000, words));
    source.failWindowRead(3);
    const auto manager = gatedRecognizerFor(AsrModelVersion::v2);
    Task<ASRResult> transcription([&] { return process(*manager, source); });

    try {
        transcription.value();
        ADD_FAILURE() << "the failed read was not reported";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the recording could not be read");
    }
    EXPECT_EQ(gate->held(), 0);
    EXPECT_LE(gate->arrived(), 3);
}
