// Long recordings transcribed by dual-decode arbitration over scripted recognizers: the
// windows each layout reads, the probe and its choice, the chunks decoded after it, progress,
// cancellation and the order of the merged tokens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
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
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr auto ultra = AsrModelVersion::ultra;
constexpr std::int64_t window = 239360;
constexpr std::int64_t stride = 207360;
// Frames of the warm-up prefix: 8,960 samples.
constexpr std::int64_t warmupFrames = 7;

ASRConfig arbitrating() {
    ASRConfig::Options options;
    options.dualDecodeArbitration = true;
    return ASRConfig(options);
}

// Words of 8 frames one after another from frame 2, except over the 2-frame gaps of digital
// silence at `gaps`.
std::vector<SpokenWord> wordsAround(std::int64_t until, const std::vector<std::int64_t>& gaps) {
    std::vector<SpokenWord> words;
    int token = 100;
    auto gap = gaps.begin();
    for (std::int64_t onset = 2; onset + 8 <= until;) {
        if (gap != gaps.end() && onset >= *gap) {
            onset += 2;
            ++gap;
            continue;
        }
        words.push_back({onset, token, 8});
        token = token == 399 ? 100 : token + 1;
        onset += 8;
    }
    return words;
}

// Hears each word at its onset, as `hearsOnsets` does, but asks `hearing` whether the window
// that starts at a given frame of the recording hears the word at a given frame of the window,
// and with what confidence (0 for not at all).
JointScript hearsOnsetsBy(const std::vector<SpokenWord>& words,
                          std::function<float(std::int64_t windowStart, int frame)> hearing) {
    std::map<int, std::int64_t> onsets;
    for (const auto& word : words) {
        onsets.emplace(word.token, word.onsetFrame);
    }
    const int blank = sonavex::blankId(ultra);
    return [onsets, hearing = std::move(hearing), blank](const JointQuery& q) {
        const int heard = static_cast<int>(std::lround(q.level * 1000.0f));
        const auto onset = onsets.find(heard);
        if (onset == onsets.end() || heard == q.lastToken) {
            return token(blank);
        }
        const float confidence = hearing(onset->second - q.frame, q.frame);
        return confidence > 0 ? token(heard, 1, confidence) : token(blank);
    };
}

std::vector<std::string> probeLines(const platform::log::ScopedLogCapture& capture) {
    std::vector<std::string> lines;
    for (const auto& message : capture.messages("ChunkProcessor")) {
        if (message.starts_with("[dual-decode probe]")) {
            lines.push_back(message);
        }
    }
    return lines;
}

class DualDecodeTest : public ::testing::Test {
  protected:
    DualDecodeTest() { ::unsetenv("TDT_EMISSION_DELAY_FRAMES"); }

    std::shared_ptr<AsrManager> recognizerHearing(JointScript script) {
        return recognizer(
            scriptedBundle(folder, ultra, {.script = std::move(script), .frontEnd = frontEnd}),
            arbitrating());
    }

    ASRResult process(AsrManager& manager, const sonavex::AudioSampleSource& source,
                      const ChunkProcessor::ProgressHandler& progress = {}) {
        return ChunkProcessor::over(source).process(manager, platform::time::currentClock()->now(),
                                                    progress, std::nullopt);
    }

    void expectWords(const ASRResult& result, AsrManager& manager,
                     const std::vector<SpokenWord>& words) const {
        const auto timings = timingsOf(tokensOf(words), manager.vocabulary()->pieces);
        ASSERT_THAT(idsAndFrames(result.tokenTimings), ElementsAreArray(idsAndFrames(timings)));
        EXPECT_EQ(result.tokenTimings, timings);
    }

    testsupport::TemporaryDirectory folder;
    const std::shared_ptr<FrontEndLog> frontEnd = std::make_shared<FrontEndLog>();
    const platform::log::ScopedLogCapture capture;
};

}  // namespace

TEST_F(DualDecodeTest, ASingleChunkIsDecodedOnceWithoutProbeOrMerge) {
    const auto words = wordsEvery(2, 8, 150);
    WatchedSource source(speech(200000, words));
    const auto manager = recognizerHearing(hearsOnsets(ultra));
    std::vector<double> progress;

    const auto result = process(*manager, source, [&](double value) { progress.push_back(value); });

    expectWords(result, *manager, words);
    EXPECT_EQ(result.duration, 12.5);
    const std::int64_t speechEnd =
        sonavex::ChunkLayoutPlanning::speechEndSamples(ChunkProcessor::over(source));
    EXPECT_THAT(source.windowReads(), ElementsAre(Read{0, speechEnd}));
    EXPECT_THAT(progress, ElementsAre(1.0));
    EXPECT_THAT(probeLines(capture),
                ElementsAre("[dual-decode probe] A=(n=0, conf=-inf) B=(n=0, conf=-inf) "
                            "C=(n=0, conf=-inf) B/A=1.0 C/A=1.0 C-agree=1.0 -> A"));
}

TEST_F(DualDecodeTest, ProgressCountsTheChunksOfLayoutA) {
    struct Case {
        std::int64_t samples;
        std::vector<double> progress;
    };
    // Probes of one, two and three chunks after the first.
    const Case cases[] = {
        {300000, {0.5, 1.0}},
        {500000, {1.0 / 3.0, 1.0}},
        {2000000, {0.1, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        testsupport::TemporaryDirectory caseFolder;
        const auto manager = recognizer(
            scriptedBundle(caseFolder, ultra, {.script = hearsOnsets(ultra)}), arbitrating());
        // Speech without pauses: every layout starts its chunks at the regular strides.
        const auto words = wordsEvery(2, 8, c.samples / frameSamples);
        WatchedSource source(speech(c.samples, words));
        std::vector<double> progress;

        const auto result =
            process(*manager, source, [&](double value) { progress.push_back(value); });

        EXPECT_THAT(progress, ElementsAreArray(c.progress));
        expectWords(result, *manager, words);
        // The same window in B and C reuses A's tokens: one read per chunk.
        EXPECT_EQ(source.windowReads().size(),
                  static_cast<std::size_t>((c.samples + stride - 1) / stride));
    }
}

TEST_F(DualDecodeTest, TheChunkThatReachesTheEndReachesBackAndEmitsFromItsOwnStart) {
    // Speech up to the end of the recording.
    const auto words = wordsEvery(6, 8, 390);
    WatchedSource source(speech(500000, words));
    ASSERT_EQ(sonavex::ChunkLayoutPlanning::speechEndSamples(ChunkProcessor::over(source)), 500000);
    const auto manager = recognizerHearing(hearsOnsets(ultra));

    const auto result = process(*manager, source);

    expectWords(result, *manager, words);
    // The third chunk starts at 414,720 (frame 324) and reads back 153,600 samples.
    EXPECT_THAT(source.windowReads(),
                ElementsAre(Read{0, window}, Read{stride, window}, Read{261120, 238880}));
    // Its tokens from frame 324 on only: the second chunk decodes frames 162 to 347.
    std::int64_t probed = 0;
    for (const auto& word : words) {
        probed += (word.onsetFrame >= 162 && word.onsetFrame < 348 ? 1 : 0) +
                  (word.onsetFrame >= 324 ? 1 : 0);
    }
    ASSERT_EQ(probeLines(capture).size(), 1u);
    EXPECT_THAT(probeLines(capture).front(),
                HasSubstr("A=(n=" + std::to_string(probed) + ", conf="));
    EXPECT_THAT(probeLines(capture).front(), HasSubstr(" -> A"));
}

TEST_F(DualDecodeTest, AChunkThatStartsAfterTheSpeechDecodesNothing) {
    // Speech up to frame 300 of 390: the last chunk starts in the quiet after it.
    const auto words = wordsEvery(2, 8, 300);
    WatchedSource source(speech(500000, words));
    const auto manager = recognizerHearing(hearsOnsets(ultra));

    const auto result = process(*manager, source);

    expectWords(result, *manager, words);
    EXPECT_THAT(source.windowReads(), ElementsAre(Read{0, window}, Read{stride, window}));
    EXPECT_EQ(frontEnd->passes().size(), 2u);
}

TEST_F(DualDecodeTest, RegularStartsWinWhenTheQuietPointWindowsMissWords) {
    // Words of 0.64 s with pauses of 0.64 s: layout A starts its chunks in pauses well before
    // the regular strides, and its windows miss their first 60 frames. Layout C's windows
    // hear everything A hears and more, so C is chosen and decodes the rest too.
    const std::int64_t samples = 1200000;
    const auto words = wordsEvery(5, 16, 930);
    WatchedSource source(speech(samples, words));
    std::set<std::int64_t> startsOfA;
    for (const auto& start : sonavex::ChunkLayoutPlanning::silenceAlignedChunkStarts(
             ChunkProcessor::over(source), window, stride, false)) {
        startsOfA.insert(start.start / frameSamples);
    }
    startsOfA.erase(0);
    ASSERT_EQ(startsOfA.size(), 5u);
    ASSERT_FALSE(startsOfA.contains(stride / frameSamples));
    const auto manager =
        recognizerHearing(hearsOnsetsBy(words, [startsOfA](std::int64_t windowStart, int frame) {
            return startsOfA.contains(windowStart) && frame < 60 ? 0.0f : wordConfidence;
        }));

    const auto result = process(*manager, source);

    expectWords(result, *manager, words);
    ASSERT_EQ(probeLines(capture).size(), 1u);
    EXPECT_THAT(probeLines(capture).front(), HasSubstr("C-agree=1.0 -> C"));
    // After the probe, the fifth chunk is decoded at the fourth regular stride.
    EXPECT_THAT(source.windowReads(), Contains(Read{4 * stride, window}));
}

TEST_F(DualDecodeTest, WarmedUpStartsWinWhenTheyFindFewerSurerWords) {
    // Speech without pauses but for two quiet frames a little after each regular stride: A and
    // B start their chunks on the second of them, and B, since speech follows so closely, with
    // a warm-up prefix. B's windows are surer of what they hear but miss the words of their
    // last frames.
    const std::int64_t samples = 1200000;
    std::vector<std::int64_t> gaps;
    for (std::int64_t k = 1; k <= 5; ++k) {
        gaps.push_back(162 * k + 3);
    }
    const auto words = wordsAround(samples / frameSamples, gaps);
    WatchedSource source(speech(samples, words));
    const auto processor = ChunkProcessor::over(source);
    const auto layoutA =
        sonavex::ChunkLayoutPlanning::silenceAlignedChunkStarts(processor, window, stride, false);
    const auto layoutB =
        sonavex::ChunkLayoutPlanning::silenceAlignedChunkStarts(processor, window, stride, true);
    ASSERT_EQ(layoutB.size(), 6u);
    std::set<std::int64_t> windowsOfB;
    for (std::size_t k = 1; k < layoutB.size(); ++k) {
        ASSERT_TRUE(layoutB[k].useWarmupPrefix) << k;
        ASSERT_EQ(layoutB[k].start, layoutA[k].start) << k;
        windowsOfB.insert(layoutB[k].start / frameSamples - warmupFrames);
    }
    const auto manager =
        recognizerHearing(hearsOnsetsBy(words, [windowsOfB](std::int64_t windowStart, int frame) {
            if (!windowsOfB.contains(windowStart)) {
                return wordConfidence;
            }
            return frame < 150 ? 0.95f : 0.0f;
        }));

    process(*manager, source);

    ASSERT_EQ(probeLines(capture).size(), 1u);
    EXPECT_THAT(probeLines(capture).front(), HasSubstr(" -> B"));
    // After the probe, the fifth chunk is decoded with its warm-up prefix.
    EXPECT_THAT(source.windowReads(),
                Contains(Read{layoutB[4].start - warmupFrames * frameSamples, window}));
}

TEST_F(DualDecodeTest, CancellingDuringTheProbeOrAfterItEndsTheTranscription) {
    // Five chunks that every layout starts alike: chunk 0, three probe chunks, one after.
    for (const int cancelledPass : {1, 4}) {
        SCOPED_TRACE(cancelledPass);
        testsupport::TemporaryDirectory caseFolder;
        const auto gate = std::make_shared<PassGate>();
        const auto manager = recognizer(
            gatedBundle(caseFolder, ultra, {.script = hearsOnsets(ultra)}, gate), arbitrating());
        const auto words = wordsEvery(2, 8, 780);
        WatchedSource source(speech(1000000, words));
        Task<ASRResult> transcription([&] { return process(*manager, source); });
        for (int pass = 0; pass < cancelledPass; ++pass) {
            gate->release(pass);
        }
        gate->waitForArrivals(cancelledPass + 1);

        transcription.cancel();

        EXPECT_THROW(transcription.value(), CancellationError);
        EXPECT_EQ(gate->arrived(), cancelledPass + 1);
        EXPECT_EQ(gate->held(), 0);
    }
}

TEST_F(DualDecodeTest, MergedTokensKeepTheirOrder) {
    // The first chunk ends in the word "hel lo ng"; the second, decoded from frame 162 on,
    // hears "lo ic" and "next" at 183, before the first chunk's "ng" at 185. Joined at "lo",
    // the tokens come out as "the hel lo ng next": their frames are made non-decreasing, and
    // "next" is not moved into the middle of the word before it.
    enum Piece { the = 500, hel, lo, ng, ic, next };
    const sonavex::TokenVocabulary pieces = {
        {the, "\xE2\x96\x81the"},  {hel, "\xE2\x96\x81hel"}, {lo, "lo"}, {ng, "ng"}, {ic, "ic"},
        {next, "\xE2\x96\x81next"}};
    const std::map<int, int> firstChunk = {{170, the}, {178, hel}, {179, lo}, {185, ng}};
    const std::map<int, int> secondChunk = {{180, lo}, {181, ic}, {183, next}};
    // Each frame's level names the frame, so that the script knows where each window lies.
    std::vector<float> samples(300000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float level = 0.001f * static_cast<float>(i / frameSamples + 1);
        samples[i] = i % 2 == 0 ? level : -level;
    }
    WatchedSource source(samples);
    const int blank = sonavex::blankId(ultra);
    const auto manager = recognizer(
        scriptedBundle(folder, ultra,
                       {.script =
                            [&](const JointQuery& q) {
                                const int frame =
                                    static_cast<int>(std::lround(q.level / 0.001f)) - 1;
                                const auto& spoken = frame == q.frame ? firstChunk : secondChunk;
                                const auto found = spoken.find(frame);
                                return found == spoken.end() || found->second == q.lastToken
                                           ? token(blank)
                                           : token(found->second);
                            },
                        .frontEnd = frontEnd,
                        .vocabulary = pieces}),
        arbitrating());

    const auto result = process(*manager, source);

    EXPECT_EQ(result.text, "the hellong next");
    ASSERT_TRUE(result.tokenTimings);
    std::vector<int> ids;
    std::vector<double> starts;
    for (const auto& timing : *result.tokenTimings) {
        ids.push_back(timing.tokenId);
        starts.push_back(timing.startTime);
    }
    EXPECT_THAT(ids, ElementsAre(the, hel, lo, ng, next));
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    EXPECT_DOUBLE_EQ(result.tokenTimings->back().startTime, result.tokenTimings->at(3).startTime);
    // Both layouts B and C start their second chunk where A does: two windows in all.
    EXPECT_THAT(source.windowReads(), ElementsAre(Read{0, window}, Read{61440, 238560}));
}
