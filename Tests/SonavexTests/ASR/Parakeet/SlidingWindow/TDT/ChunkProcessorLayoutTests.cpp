// Where the chunks of a long recording lie: chunk length and stride, the end of the speech,
// and chunk starts, regular or moved to quiet points.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "LongAudioHarness.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkLayoutPlanning.h"

using namespace longaudiotest;
using namespace sonavex::ChunkLayoutPlanning;
using sonavex::ArrayAudioSampleSource;
using sonavex::AsrModelVersion;
using Decision = ChunkProcessor::ChunkStartDecision;
using ::testing::ElementsAre;

namespace {

constexpr std::int64_t chunk = 239360;
constexpr std::int64_t stride = 207360;

// Steady tone with the given frames (first, count) set to another level.
std::vector<float> toneWith(std::int64_t samples, std::vector<std::pair<std::int64_t, int>> frames,
                            float frameLevel, float level = 0.1f) {
    auto recording = tone(static_cast<std::size_t>(samples), level);
    for (const auto& [first, count] : frames) {
        for (std::int64_t frame = first; frame < first + count; ++frame) {
            fillFrame(recording, frame, frameLevel);
        }
    }
    return recording;
}

std::vector<Decision> quietStarts(const std::vector<float>& samples, bool warmup = false) {
    const ArrayAudioSampleSource source(samples);
    return silenceAlignedChunkStarts(ChunkProcessor::over(source), chunk, stride, warmup);
}

}  // namespace

TEST(ChunkProcessorLayoutTest, ChunkLengthStrideContextAndPrefixFollowTheModel) {
    const ArrayAudioSampleSource source(std::vector<float>(1000));
    auto processor = ChunkProcessor::over(source);
    using Layout = ChunkProcessor::ChunkLayout;
    EXPECT_EQ(chunkLayout(processor, false, AsrModelVersion::ultra),
              (Layout{239360, 207360, 0, 0}));
    EXPECT_EQ(chunkLayout(processor, true, AsrModelVersion::v2), (Layout{238080, 206080, 1280, 0}));
    EXPECT_EQ(chunkLayout(processor, true, std::nullopt), (Layout{238080, 206080, 1280, 0}));

    // A warm-up prefix only for the v3 family without mel context.
    processor.noMelWarmupPrefixFrames = 7;
    EXPECT_EQ(chunkLayout(processor, false, AsrModelVersion::v3).warmupPrefixSamples, 8960);
    EXPECT_EQ(chunkLayout(processor, true, AsrModelVersion::v3).warmupPrefixSamples, 0);
    EXPECT_EQ(chunkLayout(processor, false, AsrModelVersion::v2).warmupPrefixSamples, 0);
    EXPECT_EQ(chunkLayout(processor, false, std::nullopt).warmupPrefixSamples, 0);

    // The overlap is at most half a chunk, in whole frames.
    processor.overlapSeconds = 100;
    EXPECT_EQ(chunkLayout(processor, false, AsrModelVersion::ultra).strideSamples, 120320);
    processor.overlapSeconds = 0.1;  // 1,600 samples, one whole frame
    EXPECT_EQ(chunkLayout(processor, false, AsrModelVersion::ultra).strideSamples, 238080);
}

TEST(ChunkProcessorLayoutTest, RegularStartsAreMultiplesOfTheStrideBelowTheLength) {
    struct Case {
        std::int64_t samples;
        std::vector<Decision> starts;
    };
    const Case cases[] = {
        {0, {{0, false}}},
        {207360, {{0, false}}},
        {207361, {{0, false}, {207360, false}}},
        {414721, {{0, false}, {207360, false}, {414720, false}}},
    };
    for (const auto& c : cases) {
        const ArrayAudioSampleSource source(
            std::vector<float>(static_cast<std::size_t>(c.samples)));
        EXPECT_EQ(regularChunkStarts(ChunkProcessor::over(source), stride), c.starts) << c.samples;
    }
    const ArrayAudioSampleSource source(std::vector<float>(10));
    EXPECT_THROW(regularChunkStarts(ChunkProcessor::over(source), 0), std::invalid_argument);
}

TEST(ChunkProcessorLayoutTest, QuietStartsMoveToTheQuietestNearbyFrame) {
    struct Case {
        std::string name;
        std::vector<float> samples;
        std::vector<Decision> starts;
    };
    const Case cases[] = {
        // No quiet point anywhere: the regular start.
        {"steady tone", tone(239361), {{0, false}, {207360, false}}},
        // Every score is 0: the earliest frame of the wide search, 50 frames early.
        {"digital silence",
         std::vector<float>(500000),
         {{0, false}, {143360, false}, {350720, false}}},
        // A pause of frames 170 to 172: the first frame whose surroundings are all pause;
        // the later frame with the same score loses the tie.
        {"pause after the regular start",
         toneWith(300000, {{170, 3}}, 0.0f),
         {{0, false}, {171 * 1280, false}}},
        // A pause beyond prev + chunk − 7,680 (frame 181) may not be chosen.
        {"pause too late", toneWith(300000, {{185, 4}}, 0.0f), {{0, false}, {207360, false}}},
        // A dip to 0.4 of the level (0.16 of the energy) is no quiet point for the wide
        // search but is for the narrow one, within 6 frames of the regular start.
        {"dip near the regular start",
         toneWith(300000, {{160, 4}}, 0.04f),
         {{0, false}, {161 * 1280, false}}},
        {"dip too far for the narrow search",
         toneWith(300000, {{150, 4}}, 0.04f),
         {{0, false}, {207360, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quietStarts(c.samples), c.starts);
    }
}

TEST(ChunkProcessorLayoutTest, QuietStartsKeepTheCountOfRegularStartsAndTheirOverlap) {
    // Speech with pauses throughout, of several lengths around multiples of the stride.
    for (const std::int64_t samples : {239361, 414720, 414721, 1000000, 2880000}) {
        SCOPED_TRACE(samples);
        const auto recording = speech(samples, wordsEvery(3, 23, samples / frameSamples, 14));
        const ArrayAudioSampleSource source(recording);
        const auto processor = ChunkProcessor::over(source);
        const auto starts = silenceAlignedChunkStarts(processor, chunk, stride, false);
        EXPECT_EQ(starts.size(), regularChunkStarts(processor, stride).size());
        for (std::size_t i = 1; i < starts.size(); ++i) {
            EXPECT_GT(starts[i].start, starts[i - 1].start);
            EXPECT_LE(starts[i].start, starts[i - 1].start + chunk - 7680);
            EXPECT_EQ(starts[i].start % frameSamples, 0);
        }
    }
}

TEST(ChunkProcessorLayoutTest, AWarmUpPrefixMarksQuietStartsThatSoundFollowsClosely) {
    // Pause of frames 165 and 166, then tone: sound 1,280 samples after the start.
    EXPECT_THAT(quietStarts(toneWith(300000, {{165, 2}}, 0.0f), true),
                ElementsAre(Decision{0, false}, Decision{166 * 1280, true}));
    // A pause of 12 frames: 200 ms after the start is still quiet.
    EXPECT_THAT(quietStarts(toneWith(300000, {{160, 12}}, 0.0f), true),
                ElementsAre(Decision{0, false}, Decision{161 * 1280, false}));
    // Quiet up to the end, which comes within 200 ms of the start: the windows run past it.
    auto tail = tone(209360);
    std::fill(tail.begin() + 161 * 1280, tail.end(), 0.0f);
    EXPECT_THAT(quietStarts(tail, true),
                ElementsAre(Decision{0, false}, Decision{162 * 1280, true}));

    // A short pause before a loud regular start, whose chunk would end in speech too: the
    // regular start stays, without a prefix.
    EXPECT_THAT(quietStarts(toneWith(600000, {{140, 2}}, 0.0f), true),
                ElementsAre(Decision{0, false}, Decision{207360, false}, Decision{414720, false}));
    // Without prefixes the same pause is taken, and the next start can then be no later than
    // its chunk's end less the least overlap.
    EXPECT_THAT(quietStarts(toneWith(600000, {{140, 2}}, 0.0f), false),
                ElementsAre(Decision{0, false}, Decision{141 * 1280, false},
                            Decision{141 * 1280 + chunk - 7680, false}));
}

TEST(ChunkProcessorLayoutTest, SpeechEndsAtTheLastAudibleFrameCountedFromTheEnd) {
    struct Case {
        std::string name;
        std::vector<float> samples;
        std::int64_t speechEnd;
    };
    auto trailingQuiet = tone(300000, 0.001f);
    std::fill(trailingQuiet.end() - 32000, trailingQuiet.end(), 0.0f);
    auto faintTail = tone(300000, 0.1f);
    // Level 0.0004 over the last 5,000 samples: below 0.0005.
    std::fill(faintTail.end() - 5000, faintTail.end(), 0.0004f);
    const Case cases[] = {
        {"trailing quiet", trailingQuiet, 300000 - 32000},
        {"digital silence", std::vector<float>(300000), 300000},
        {"speech to the end", tone(300000), 300000},
        // Windows are aligned to the end: [294880, 296160), which still holds some of the
        // tone, is the first one to reach 0.0005.
        {"faint tail", faintTail, 300000 - 3840},
        {"shorter than a window", tone(1000), 1000},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ArrayAudioSampleSource source(c.samples);
        EXPECT_EQ(speechEndSamples(ChunkProcessor::over(source)), c.speechEnd);
    }
}

TEST(ChunkProcessorLayoutTest, ASourceThatCannotBeReadFailsEveryScan) {
    struct Unreadable final : sonavex::AudioSampleSource {
        std::int64_t sampleCount() const override { return 600000; }
        void copySamples(float*, std::int64_t, std::int64_t) const override {
            throw std::runtime_error("unreadable");
        }
    } unreadable;
    const auto processor = ChunkProcessor::over(unreadable);
    EXPECT_THROW(speechEndSamples(processor), std::runtime_error);
    EXPECT_THROW(silenceAlignedChunkStarts(processor, chunk, stride, false), std::runtime_error);
    EXPECT_THROW(silenceAlignedChunkStarts(processor, chunk, stride, true), std::runtime_error);
    // Regular starts read nothing.
    EXPECT_EQ(regularChunkStarts(processor, stride).size(), 3u);
}
