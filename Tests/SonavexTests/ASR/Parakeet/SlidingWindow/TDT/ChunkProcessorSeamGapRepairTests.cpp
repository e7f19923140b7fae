// Seam-gap repair: which silences between tokens are decoded again, where their windows lie,
// which of the tokens found there are kept, its limits, and the speech threshold it uses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LongAudioHarness.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/SeamGapRepair.h"
#include "Sonavex/Shared/FrameEnergy.h"
#include "TestSupport/RandomValues.h"

using namespace longaudiotest;
using namespace sonavex::SeamGapRepair;
using sonavex::ArrayAudioSampleSource;
using sonavex::AsrManager;
using Read = WatchedSource::Read;
using ::testing::ElementsAre;

namespace {

constexpr float threshold = 0.008f;

ChunkToken at(int token, int frame, int duration = 1) {
    return {token, frame, wordConfidence, duration};
}

std::vector<int> framesOf(const std::vector<ChunkToken>& tokens) {
    std::vector<int> frames;
    for (const auto& token : tokens) {
        frames.push_back(token.timestamp);
    }
    return frames;
}

// Sound at the sustain level over the frames [first, first + count).
std::vector<float> sustained(std::int64_t samples, std::int64_t first, std::int64_t count) {
    std::vector<float> recording(static_cast<std::size_t>(samples), 0.0f);
    for (std::int64_t frame = first; frame < first + count; ++frame) {
        fillFrame(recording, frame, sustainLevel);
    }
    return recording;
}

class SeamGapRepairTest : public ::testing::Test {
  protected:
    SeamGapRepairTest() {
        ::unsetenv("TDT_EMISSION_DELAY_FRAMES");
        manager = recognizer(scriptedBundle(folder, AsrModelVersion::ultra,
                                            {.script = hearsOnsets(AsrModelVersion::ultra)}));
        vocabulary = manager->vocabulary()->pieces;
    }

    std::vector<ChunkToken> repair(const WatchedSource& source, std::vector<ChunkToken> tokens,
                                   double minGapSeconds = 1.5) const {
        return repairSeamGaps(ChunkProcessor::over(source), std::move(tokens), *manager, 2, 240000,
                              minGapSeconds, threshold,
                              sonavex::ChunkMerging::spliceSafeTokenIds(vocabulary), vocabulary,
                              std::nullopt);
    }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<AsrManager> manager;
    sonavex::TokenVocabulary vocabulary;
    platform::log::ScopedLogCapture capture;
};

}  // namespace

TEST_F(SeamGapRepairTest, OnlyLongGapsOverSpeechAreDecodedAgain) {
    struct Case {
        std::string name;
        std::vector<ChunkToken> tokens;
        double minGapSeconds;
        bool decoded;
    };
    const Case cases[] = {
        {"18 frames", {at(100, 10), at(101, 29)}, 1.5, true},
        {"17 frames", {at(100, 10), at(101, 28)}, 1.5, false},
        // A token without duration still takes one frame.
        {"17 frames after a token without duration", {at(100, 100, 0), at(101, 118)}, 1.5, false},
        {"a longer duration shortens the gap", {at(100, 10, 3), at(101, 30)}, 1.5, false},
        // 0.1 s makes the shortest gap 2 frames, so a gap with just enough speech counts.
        {"8 frames with 0.1 s", {at(100, 10), at(101, 19)}, 0.1, true},
        {"8 frames with 1.5 s", {at(100, 10), at(101, 19)}, 1.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Speech all through, heard by nobody: both windows are tried and yield nothing.
        const std::vector<SpokenWord> sound = {{0, 100, 400}};
        WatchedSource source(speech(600000, sound));
        const auto repaired = repair(source, c.tokens, c.minGapSeconds);
        EXPECT_EQ(repaired, c.tokens);
        EXPECT_EQ(source.windowReads().size(), c.decoded ? 2u : 0u);
    }
}

TEST_F(SeamGapRepairTest, AGapNeedsHalfASecondOfSpeechLikeFrames) {
    for (const int frames : {6, 7}) {
        SCOPED_TRACE(frames);
        WatchedSource source(sustained(600000, 40, frames));
        repair(source, {at(100, 30), at(101, 80)});
        EXPECT_EQ(source.windowReads().size(), frames == 7 ? 2u : 0u);
    }
    // A gap that starts at or after the end of the audio is passed over.
    WatchedSource shortSource(sustained(64000, 0, 50));
    repair(shortSource, {at(100, 49), at(101, 90)});
    EXPECT_TRUE(shortSource.windowReads().empty());
}

TEST(SeamGapSpeechTest, OnlyWholeFramesAboveTheThresholdCountAsSpeech) {
    const auto recording = tone(1280 * 3, 0.01f);
    float sumOfSquares = 0;
    for (int i = 0; i < 1280; ++i) {
        sumOfSquares +=
            recording[static_cast<std::size_t>(i)] * recording[static_cast<std::size_t>(i)];
    }
    const float level = std::sqrt(sumOfSquares / 1280.0f);
    const ArrayAudioSampleSource source(recording);
    const auto processor = ChunkProcessor::over(source);
    EXPECT_EQ(speechLikeSeconds(processor, 0, 1280, level), 0.0);
    EXPECT_EQ(speechLikeSeconds(processor, 0, 1280, std::nextafter(level, 0.0f)), 0.08);
    // The partial frame at the end of the span is not measured.
    EXPECT_EQ(speechLikeSeconds(processor, 0, 1280 * 3 - 1, 0.001f), 0.16);
    EXPECT_EQ(speechLikeSeconds(processor, 640, 1280 * 3, 0.001f), 0.16);
}

TEST_F(SeamGapRepairTest, WindowsStartAtTheGapThenCentreOnItWithinTheRecording) {
    // The gap lies near the end: the window is clamped to the last 239,360 samples and lowered
    // to a frame, so it ends 960 samples before the end; the centred one is placed alike.
    WatchedSource nearTheEnd(speech(600000, {{0, 100, 468}}));
    repair(nearTheEnd, {at(100, 400), at(101, 440)});
    EXPECT_THAT(nearTheEnd.windowReads(), ElementsAre(Read{359680, 239360}, Read{359680, 239360}));

    // In a long recording the first window starts at the gap, the second is centred on it.
    WatchedSource longRecording(speech(1600000, {{0, 100, 1250}}));
    repair(longRecording, {at(100, 300), at(101, 341)});
    const std::int64_t centre = (301 * 1280 + 341 * 1280) / 2 - 239360 / 2;
    EXPECT_THAT(longRecording.windowReads(),
                ElementsAre(Read{301 * 1280, 239360}, Read{centre / 1280 * 1280, 239360}));

    // A recording shorter than a window is decoded from its start.
    WatchedSource shortRecording(speech(100000, {{0, 100, 78}}));
    repair(shortRecording, {at(100, 10), at(101, 50)});
    EXPECT_THAT(shortRecording.windowReads(), ElementsAre(Read{0, 100000}, Read{0, 100000}));
}

TEST_F(SeamGapRepairTest, TokensFoundInsideTheGapAreSplicedInUnlessTheyRepeatItsNeighbours) {
    struct Case {
        std::string name;
        std::vector<SpokenWord> words;
        std::vector<int> frames;
    };
    // Tokens 100 at frame 10 and 101 at frame 40: the gap is frames 11 to 39.
    const Case cases[] = {
        {"a word inside the gap", {{25, 200, 8}}, {10, 25, 40}},
        {"words at the gap's first frame and at its end", {{11, 200, 8}, {39, 201, 1}}, {10, 40}},
        {"the word before the gap again, 6 frames on", {{16, 100, 4}, {25, 200, 4}}, {10, 25, 40}},
        {"the word before the gap again, 7 frames on",
         {{17, 100, 4}, {25, 200, 4}},
         {10, 17, 25, 40}},
        {"the word after the gap, 6 frames early", {{25, 200, 4}, {34, 101, 4}}, {10, 25, 40}},
        {"the word after the gap, 7 frames early", {{25, 200, 4}, {33, 101, 4}}, {10, 25, 33, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedSource source(speech(600000, c.words));
        EXPECT_EQ(framesOf(repair(source, {at(100, 10), at(101, 40)})), c.frames);
    }
}

TEST_F(SeamGapRepairTest, RecoveredTokensAreLogged) {
    WatchedSource source(speech(600000, {{160, 200, 5}, {165, 201, 5}, {170, 202, 5}}));

    const auto repaired = repair(source, {at(100, 150, 5), at(101, 180)});

    EXPECT_THAT(framesOf(repaired), ElementsAre(150, 160, 165, 170, 180));
    EXPECT_THAT(capture.messages("ChunkProcessor"),
                ElementsAre("Seam-gap repair: recovered 3 tokens in 12.40s\xE2\x80\x93"
                            "14.40s gap"));
}

TEST_F(SeamGapRepairTest, AtMost32GapsAreDecodedAgain) {
    // 40 gaps of 20 frames over speech that nobody hears.
    std::vector<ChunkToken> tokens;
    for (int gap = 0; gap <= 40; ++gap) {
        tokens.push_back(at(100 + gap % 2, gap * 20));
    }
    WatchedSource source(speech(1100000, {{0, 50, 855}}));

    EXPECT_EQ(repair(source, tokens), tokens);
    EXPECT_EQ(source.windowReads().size(), 64u);
}

TEST_F(SeamGapRepairTest, ALaterPassTriesTheGapsThatNewTokensMadeUpToThreePasses) {
    // One gap over five words 100 frames apart. Each pass's window reaches two words further
    // (187 frames), and the fifth word would need a fourth pass.
    std::vector<SpokenWord> words;
    for (int word = 0; word < 5; ++word) {
        words.push_back({50 + 100 * word, 200 + word, 8});
    }
    WatchedSource source(speech(800000, words));

    const auto repaired = repair(source, {at(100, 10), at(101, 500)});

    EXPECT_THAT(framesOf(repaired), ElementsAre(10, 50, 150, 250, 350, 500));
}

TEST(SeamGapThresholdTest, TheThresholdFollowsTheRecordingsLoudFramesWithinBounds) {
    struct Case {
        std::vector<float> samples;
        float threshold;
    };
    const Case cases[] = {
        {std::vector<float>(100000), 0.008f},
        {tone(100000, 0.001f), 0.0005f},
        {tone(100000, 0.1f), 0.008f},
        {tone(100000, 0.01f), 0.003f},
    };
    for (const auto& c : cases) {
        const ArrayAudioSampleSource source(c.samples);
        EXPECT_NEAR(adaptiveSpeechRmsThreshold(ChunkProcessor::over(source)), c.threshold, 1e-7);
    }
    // Digital silence is left out: a quarter of loud frames is then the 75th percentile.
    auto mostlySilent = tone(1280 * 4, 0.01f);
    mostlySilent.resize(1280 * 40, 0.0f);
    const ArrayAudioSampleSource source(mostlySilent);
    EXPECT_NEAR(adaptiveSpeechRmsThreshold(ChunkProcessor::over(source)), 0.003f, 1e-7);
}

TEST(SeamGapThresholdTest, ALongRecordingGivesTheThresholdOfItsFramesMeasuredOneByOne) {
    // Frames of noise at levels spread over the threshold's range, some of digital silence,
    // and a partial frame at the end: long enough to be measured in several blocks at once.
    constexpr int frames = 1000;
    std::vector<float> samples(1280 * frames + 700);
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int frame = 0; frame < frames; ++frame) {
        const float amplitude = frame % 7 == 3 ? 0.0f : 0.001f + 0.03f * next();
        for (int i = 0; i < 1280; ++i) {
            samples[static_cast<std::size_t>(frame * 1280 + i)] = amplitude * (2 * next() - 1);
        }
    }
    for (std::size_t i = 1280 * frames; i < samples.size(); ++i) {
        samples[i] = 0.5f;
    }
    // Each frame summed alone, sample after sample, as the threshold defines its level.
    std::vector<float> levels;
    for (int frame = 0; frame < frames; ++frame) {
        float sumOfSquares = 0;
        for (int i = 0; i < 1280; ++i) {
            const float sample = samples[static_cast<std::size_t>(frame * 1280 + i)];
            sumOfSquares += sample * sample;
        }
        if (sumOfSquares != 0) {
            levels.push_back(std::sqrt(sumOfSquares / 1280.0f));
        }
    }
    std::sort(levels.begin(), levels.end());
    const float expected = std::clamp(levels[levels.size() * 3 / 4] * 0.3f, 0.0005f, 0.008f);
    ASSERT_GT(expected, 0.0005f);
    ASSERT_LT(expected, 0.008f);

    const ArrayAudioSampleSource source(samples);
    EXPECT_EQ(adaptiveSpeechRmsThreshold(ChunkProcessor::over(source)), expected);
}

// A source that measured its frames as it was made is not read for the threshold, and gives
// the threshold a pass over its samples gives.
TEST(SeamGapThresholdTest, FramesMeasuredByTheSourceGiveTheSameThresholdUnread) {
    // Noise growing louder, with stretches of digital silence.
    auto samples = testsupport::uniformRandomValues(1280 * 3000 + 500, 9, 1.0f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] *= (i / 200'000) % 4 == 1 ? 0.0f : 0.001f + 0.02f * (i % 1'000'003) / 1e6f;
    }
    sonavex::FrameEnergyMeter meter(1280);
    meter.add(samples);
    const auto energy = std::make_shared<sonavex::FrameEnergy>(meter.finish());

    class MeasuredSource final : public sonavex::AudioSampleSource {
      public:
        MeasuredSource(const std::vector<float>& samples,
                       std::shared_ptr<const sonavex::FrameEnergy> energy)
            : samples_(samples), energy_(std::move(energy)) {}
        std::int64_t sampleCount() const override { return samples_.sampleCount(); }
        void copySamples(float*, std::int64_t, std::int64_t) const override {
            throw std::runtime_error("read");
        }
        const sonavex::FrameEnergy* measuredFrameEnergy() const override { return energy_.get(); }

      private:
        ArrayAudioSampleSource samples_;
        std::shared_ptr<const sonavex::FrameEnergy> energy_;
    };
    const MeasuredSource measured(samples, energy);
    const ArrayAudioSampleSource read(samples);
    EXPECT_EQ(adaptiveSpeechRmsThreshold(ChunkProcessor::over(measured)),
              adaptiveSpeechRmsThreshold(ChunkProcessor::over(read)));
}

TEST(SeamGapThresholdTest, AFailedReadOfTheRecordingEndsTheThresholdWithItsError) {
    // A recording of 1,000 frames whose frames from 700 on cannot be read.
    class DamagedRecording final : public sonavex::AudioSampleSource {
      public:
        std::int64_t sampleCount() const override { return samples_.sampleCount(); }
        void copySamples(float* destination, std::int64_t offset,
                         std::int64_t count) const override {
            if (offset + count > 1280 * 700) {
                throw std::runtime_error("the recording could not be read");
            }
            samples_.copySamples(destination, offset, count);
        }

      private:
        ArrayAudioSampleSource samples_{tone(1280 * 1000, 0.01f)};
    };
    const DamagedRecording source;
    EXPECT_THROW(adaptiveSpeechRmsThreshold(ChunkProcessor::over(source)), std::runtime_error);
}
