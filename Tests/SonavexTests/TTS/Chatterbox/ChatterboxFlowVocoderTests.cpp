// The flow and vocoder stage over stand-ins that turn their inputs into known mel frames and
// samples: the inputs and the order of the draws, the prompt frames dropped, trimming, the
// silenced and faded start, and the outputs and counts it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxFlowVocoder.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxMLSupport.h"
#include "SonavexTestSupport/ScriptedChatterboxFlowVocoder.h"
#include "SonavexTests/TTS/Chatterbox/ChatterboxProcessingMessage.h"
#include "TestSupport/Ramps.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::ChatterboxFlowVocoder;
using sonavex::ChatterboxTables;
using sonavex::SplitMix64;
using testsupport::chatterbox::ScriptedFlowVocoder;
using testsupport::chatterbox::ScriptedFlowVocoderOptions;

namespace {

// Shared by the stage under test and the replay generators, which repeat its draws to work out the
// expected noise.
constexpr std::uint64_t seed = 2024;
// The stand-ins' buckets: 10 tokens, 20 mel frames (9,600 samples).
constexpr std::int64_t frames = 20;
// Each mel frame becomes 480 samples, so the full bucket is 20 * 480 = 9,600 samples.
constexpr std::int64_t window = frames * 480;

// Two prompt tokens, so four prompt frames.
ChatterboxTables::Voice voice() {
    // The prompt features are 4 frames of 80 channels, 320 values, which keeps the rule of two mel
    // frames per token for the two prompt tokens.
    ChatterboxTables::Voice voice;
    voice.promptTokens = {100, 200};
    voice.promptFeat = {4, 80, testsupport::ramp(320, 0.5f)};
    voice.embedding = testsupport::ramp(192, 0.0f, 0.25f);
    return voice;
}

// Advances the caller's generator by exactly count draws, so it serves both to build expected
// noise and to skip past draws made earlier.
std::vector<float> normals(SplitMix64& rng, std::int64_t count) {
    std::vector<float> values(static_cast<std::size_t>(count));
    for (auto& value : values)
        value = rng.nextNormal();
    return values;
}

class ChatterboxFlowVocoderTests : public ::testing::Test {
  protected:
    ScriptedFlowVocoder load(ScriptedFlowVocoderOptions options = {}) {
        return testsupport::chatterbox::loadScriptedFlowVocoder(folder_.path(), "chatterbox-stage",
                                                                options);
    }

    static ChatterboxFlowVocoder stage(const ScriptedFlowVocoder& models) {
        return ChatterboxFlowVocoder(models.flow, models.vocoder, {10, frames});
    }

    // Flow then vocoder over the speech tokens, as a request runs them.
    static std::vector<float> render(const ScriptedFlowVocoder& models,
                                     const std::vector<std::int32_t>& speech,
                                     std::uint64_t requestSeed = seed) {
        // One generator runs through both stages: the vocoder's draws carry on where the flow's
        // stopped, so the flow must come first. Every speech token stands for two mel frames,
        // hence the doubled count.
        SplitMix64 rng(requestSeed);
        const auto stageUnderTest = stage(models);
        const auto mel = stageUnderTest.runFlow(voice(), speech, rng);
        return stageUnderTest.runVocoder(voice(), *mel,
                                         2 * static_cast<std::int64_t>(speech.size()), rng);
    }

  private:
    testsupport::TemporaryDirectory folder_;
};

// Two prompt tokens and three speech tokens give a length of 5 in a bucket of 10, and the unused
// places are zero.
TEST_F(ChatterboxFlowVocoderTests, FeedsTheFlowPromptThenSpeechAndNoiseBelowTheirFrames) {
    const auto models = load();
    SplitMix64 rng(seed);
    stage(models).runFlow(voice(), std::vector<std::int32_t>{1, 2, 3}, rng);
    const auto seen = models.lastInputs();

    EXPECT_EQ(seen.tokens, (std::vector<std::int32_t>{100, 200, 1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(seen.tokenLen, 5);
    EXPECT_EQ(seen.promptLen, 2);
    // Frames are the outer dimension of the prompt features, so growing the flat vector from 320
    // to 1,600 values leaves the prompt in the first four rows and zeros in the rest.
    auto promptFeat = voice().promptFeat.values;
    promptFeat.resize(frames * 80, 0.0f);
    EXPECT_EQ(seen.promptFeat, promptFeat);
    EXPECT_EQ(seen.embedding, voice().embedding);

    // Noise is drawn channel by channel, and only for the 5 * 2 = 10 frames in use. The padding
    // frames stay zero and consume no draws, so 800 draws are made, not 1,600.
    SplitMix64 replay(seed);
    std::vector<float> z(80 * frames, 0.0f);
    for (std::int64_t channel = 0; channel < 80; ++channel) {
        for (std::int64_t frame = 0; frame < 10; ++frame)
            z[channel * frames + frame] = replay.nextNormal();
    }
    EXPECT_EQ(seen.z, z);
    // Equal states show that the stage took exactly as many draws as the replay; an extra one
    // would shift everything the vocoder draws afterwards.
    EXPECT_EQ(rng.state(), replay.state());
}

// Two prompt and eight speech tokens fill all 10 places, so no frame is padding and the last frame
// of each channel must carry noise. The generator moves on by 80 * 20 = 1,600 draws.
TEST_F(ChatterboxFlowVocoderTests, FillsEveryFrameWhenTheTokenBucketIsFull) {
    const auto models = load();
    SplitMix64 rng(seed);
    stage(models).runFlow(voice(), std::vector<std::int32_t>(8, 7), rng);
    const auto z = models.lastInputs().z;
    for (std::int64_t channel = 0; channel < 80; ++channel) {
        EXPECT_NE(z[channel * frames + frames - 1], 0.0f) << channel;
    }
    SplitMix64 replay(seed);
    normals(replay, 80 * frames);
    EXPECT_EQ(rng.state(), replay.state());
}

TEST_F(ChatterboxFlowVocoderTests, VoicesTheFramesAfterThePromptWithPhasesAndNoiseInOrder) {
    const auto models = load();
    SplitMix64 rng(seed);
    const auto stageUnderTest = stage(models);
    const auto mel = stageUnderTest.runFlow(voice(), std::vector<std::int32_t>{1, 2, 3}, rng);
    const auto flowMel = sonavex::ChatterboxMLSupport::floatBuffer(*mel);
    const auto samples = stageUnderTest.runVocoder(voice(), *mel, 6, rng);
    const auto seen = models.lastInputs();

    // The four prompt frames are dropped from the flow's mel and the six speech frames move to the
    // front of each channel's row; the other 14 frames are zero.
    std::vector<float> vocoderMel(80 * frames, 0.0f);
    for (std::int64_t channel = 0; channel < 80; ++channel) {
        for (std::int64_t frame = 0; frame < 6; ++frame) {
            vocoderMel[channel * frames + frame] = flowMel[channel * frames + 4 + frame];
        }
    }
    EXPECT_EQ(seen.vocoderMel, vocoderMel);
    // Frame 0 of the vocoder is flow frame 4: the first speech token's, 1 + its noise.
    EXPECT_NEAR(seen.vocoderMel[0] - seen.z[4], 1.0f, 1e-3f);

    // The first 800 draws belong to the flow (80 channels of 10 frames) and are skipped to reach
    // the vocoder's.
    SplitMix64 replay(seed);
    normals(replay, 80 * 10);
    // The first phase is fixed at zero and takes no draw. The other eight map a uniform u to (u +
    // u) * pi - pi, so 0 gives -pi and 0.5 gives 0. The draw is narrowed to float before the
    // arithmetic, which matters because the comparison is exact.
    std::vector<float> phases{0.0f};
    for (int i = 0; i < 8; ++i) {
        const auto u = static_cast<float>(replay.nextUniform());
        phases.push_back((u + u) * 3.1415925f - 3.1415925f);
    }
    EXPECT_EQ(seen.phaseVec, phases);
    // Noise covers the whole window in 9 rows of 9,600 values, drawn after the phases, even though
    // only six frames are voiced. The number of draws therefore does not depend on the length of
    // the speech.
    EXPECT_EQ(seen.noise, normals(replay, 9 * window));
    EXPECT_EQ(rng.state(), replay.state());
    EXPECT_EQ(samples.size(), 6u * 480u);
}

TEST_F(ChatterboxFlowVocoderTests, SilencesTheFirstFrameAndFadesInTheSecond) {
    const auto models = load();
    const auto samples = render(models, {1, 2, 3});
    const auto seen = models.lastInputs();
    const auto raw = [&](std::size_t s) {
        return (seen.vocoderMel[s / 480] + seen.phaseVec[1 + s % 8]) + seen.noise[s];
    };
    ASSERT_EQ(samples.size(), 2880u);
    // Sample 480 is included because the fade starts there with a gain of zero.
    for (std::size_t s = 0; s <= 480; ++s)
        EXPECT_EQ(samples[s], 0.0f) << s;
    for (std::size_t i = 0; i < 480; ++i) {
        // The angle falls from pi to about 0 over 480 steps, so the gain (cos + 1) / 2 climbs from
        // 0 at sample 480 to 1 at sample 959.
        const float angle = static_cast<float>(i) * 3.1415925f / -479.0f + 3.1415925f;
        EXPECT_EQ(samples[480 + i], raw(480 + i) * ((std::cos(angle) + 1.0f) * 0.5f)) << i;
    }
    EXPECT_FLOAT_EQ(samples[959], raw(959));
    for (std::size_t s = 960; s < samples.size(); ++s)
        EXPECT_EQ(samples[s], raw(s)) << s;
}

// Three tokens ask for 2,880 samples but the model returns 700, and the result keeps the shorter
// length. The fade then covers just samples 480 to 699 and must not run past the end.
TEST_F(ChatterboxFlowVocoderTests, KeepsTheLengthOfAShortAudioOutput) {
    ScriptedFlowVocoderOptions options;
    options.audioLength = 700;
    const auto models = load(options);
    const auto samples = render(models, {1, 2, 3});
    ASSERT_EQ(samples.size(), 700u);
    for (std::size_t s = 0; s <= 480; ++s)
        EXPECT_EQ(samples[s], 0.0f) << s;
    EXPECT_NE(samples[699], 0.0f);
}

TEST_F(ChatterboxFlowVocoderTests, GivesTheSameAudioForTheSameSeed) {
    const auto models = load();
    const auto first = render(models, {5, 6, 7, 8});
    EXPECT_EQ(render(models, {5, 6, 7, 8}), first);
    EXPECT_NE(render(models, {5, 6, 7, 8}, seed + 1), first);
}

TEST_F(ChatterboxFlowVocoderTests, ReadsFloat16AndPaddedOutputs) {
    ScriptedFlowVocoderOptions options;
    options.outputType = platform::ml::MLMultiArrayDataType::float16;
    options.rowPadding = 3;
    const auto models = load(options);
    const auto samples = render(models, {1, 2, 3});
    const auto seen = models.lastInputs();
    // A round trip through half precision gives the value a float16 output can actually hold.
    const auto half = [](float value) {
        return platform::dsp::halfToFloat(platform::dsp::floatToHalf(value));
    };
    // Channel 1, speech frame 0 is flow frame 4: token 1 + 10000 + its noise, rounded to half.
    EXPECT_EQ(seen.vocoderMel[frames], half(seen.z[frames + 4] + 10001.0f));
    // Halves near 10,000 lie 8 apart, so the rounding is plainly visible. Looking at channel 1
    // also tests the padding: a reader that ignored the three extra elements per row would still
    // get channel 0 right.
    ASSERT_EQ(samples.size(), 2880u);
    // Sample 1000 lies beyond the fade, which ends at 959, so the value must come through
    // unscaled.
    const std::size_t s = 1000;
    EXPECT_EQ(samples[s],
              half((seen.vocoderMel[s / 480] + seen.phaseVec[1 + s % 8]) + seen.noise[s]));
}

// Renaming an output makes it missing under the expected name. The message tells which of the two
// models is at fault, and the second case gets through the flow before failing at the vocoder.
TEST_F(ChatterboxFlowVocoderTests, NamesMissingOutputs) {
    ScriptedFlowVocoderOptions noMel;
    noMel.melName = "spectrogram";
    const auto withoutMel = load(noMel);
    SplitMix64 rng(seed);
    EXPECT_EQ(chatterboxProcessingMessage(
                  [&] { stage(withoutMel).runFlow(voice(), std::vector<std::int32_t>{1}, rng); }),
              "flow output missing");

    ScriptedFlowVocoderOptions noAudio;
    noAudio.audioName = "waveform";
    const auto withoutAudio = load(noAudio);
    EXPECT_EQ(chatterboxProcessingMessage([&] { render(withoutAudio, {1}); }),
              "vocoder output missing");
}

// 19 frames of 80 channels make 1,520 values against the 1,600 of a full bucket. The vocoder's
// call count of zero shows that the short mel is refused before that model runs.
TEST_F(ChatterboxFlowVocoderTests, RefusesAFlowMelShorterThanTheBucket) {
    ScriptedFlowVocoderOptions options;
    options.melOutputFrames = frames - 1;
    const auto models = load(options);
    EXPECT_EQ(chatterboxProcessingMessage([&] {
                  render(models, {1, 2, 3});
              }),
              "flow output mel holds 1520 values, 1600 needed");
    EXPECT_EQ(models.lastInputs().vocoderCalls, 0);
}

TEST_F(ChatterboxFlowVocoderTests, RefusesCountsBeyondTheBuckets) {
    const auto models = load();
    const auto stageUnderTest = stage(models);
    SplitMix64 rng(seed);
    EXPECT_EQ(chatterboxProcessingMessage(
                  [&] { stageUnderTest.runFlow(voice(), std::vector<std::int32_t>(9, 1), rng); }),
              "11 flow tokens (22 mel frames) exceed the buckets of 10 tokens and 20 frames");
    // The count is checked before the model is called and before any noise is drawn: the
    // generator's state is still its seed.
    EXPECT_EQ(models.lastInputs().flowCalls, 0);
    EXPECT_EQ(rng.state(), seed);

    // A full flow mel leaves room for 20 - 4 = 16 speech frames. 17 is one too many, and -1 is
    // refused although its sum with the prompt would fit; 16, the exact limit, is accepted at the
    // end.
    const auto mel = stageUnderTest.runFlow(voice(), std::vector<std::int32_t>(8, 1), rng);
    EXPECT_EQ(
        chatterboxProcessingMessage([&] { stageUnderTest.runVocoder(voice(), *mel, 17, rng); }),
        "17 mel frames after 4 prompt frames exceed the bucket of 20");
    EXPECT_EQ(
        chatterboxProcessingMessage([&] { stageUnderTest.runVocoder(voice(), *mel, -1, rng); }),
        "-1 mel frames after 4 prompt frames exceed the bucket of 20");
    EXPECT_EQ(models.lastInputs().vocoderCalls, 0);
    EXPECT_EQ(stageUnderTest.runVocoder(voice(), *mel, 16, rng).size(), 16u * 480u);
}

// The embedding loses one of its 192 values; the prompt features keep their stated shape of 4 by
// 80 but hold 240 values instead of 320. Sizes are thus checked against the actual data and not
// just the declared shape.
TEST_F(ChatterboxFlowVocoderTests, RefusesAVoiceThatDoesNotFitTheInputs) {
    const auto models = load();
    auto shortEmbedding = voice();
    shortEmbedding.embedding.pop_back();
    auto shortPrompt = voice();
    shortPrompt.promptFeat.values.resize(240);
    SplitMix64 rng(seed);
    for (const auto& bad : {shortEmbedding, shortPrompt}) {
        EXPECT_EQ(chatterboxProcessingMessage(
                      [&] { stage(models).runFlow(bad, std::vector<std::int32_t>{1}, rng); }),
                  "voice does not fit the flow inputs");
    }
}

}  // namespace
