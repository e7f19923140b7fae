// One LuxTTS pass around stand-in models whose decoder steps end on the text condition: the
// arrays each model is given, the mel the vocoder sees, the samples kept, clipped and rescaled,
// the checks of prompts, sizes and buckets in their order, and the layouts of outputs the pass
// refuses.

#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSynthesizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/TTS/LuxTts/Assets/LuxTtsModelStore.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsMelExtractor.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSolver.h"
#include "SonavexTestSupport/ScriptedLuxTtsModels.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::luxtts::ScriptedLuxTtsOptions;

// A prompt of `count` samples alternating between +level and −level: its level is exact.
std::vector<float> luxPrompt(std::size_t count, float level) {
    // Filling with +level and then negating the odd samples keeps every magnitude at `level`, so
    // the prompt's RMS is known: 0.2f gives a root mean square of 0.2, whatever the count.
    std::vector<float> samples(count, level);
    for (std::size_t i = 1; i < count; i += 2) {
        samples[i] = -level;
    }
    return samples;
}

// Ids cycle through twelve values from `first`: 2 … 13 by default, 5 … 16 with `first` 5. With the
// starts used here none is 0, so a text id cannot be mistaken for the zeros that fill unused
// slots.
std::vector<std::int64_t> luxIds(std::size_t count, std::int64_t first = 2) {
    std::vector<std::int64_t> ids(count);
    for (std::size_t i = 0; i < count; ++i) {
        ids[i] = first + static_cast<std::int64_t>(i % 12);
    }
    return ids;
}

// Stand-in models in a cached "gpu" repository, a loaded store and a synthesizer over it.
class LuxTtsPassRig {
  public:
    // Members are built in declaration order: the folder first because the store takes its path,
    // the store before the synthesizer that holds it. The serial number gives rigs of one test run
    // distinct model names, since several may exist in one test.
    explicit LuxTtsPassRig(ScriptedLuxTtsOptions options = {})
        : models_("luxtts-pass-" + std::to_string(++serial_), std::move(options)),
          store_(std::make_shared<LuxTtsModelStore>(folder_.path(), "gpu", std::nullopt)),
          synthesizer_(store_) {
        // The files must be on disk before `loadIfNeeded` runs, because the store is expected to
        // find a cached repository here.
        models_.writeRepository(folder_.path() / "luxtts", {"gpu"},
                                testsupport::luxtts::luxTtsTokensText());
        store_->loadIfNeeded();
    }

    LuxTtsSynthesisResult run(const std::vector<std::int64_t>& prompt,
                              const std::vector<std::int64_t>& text,
                              const std::vector<float>& audio, float speed = 1.0f,
                              std::uint64_t seed = 42) const {
        return synthesizer_.synthesize(prompt, text, audio, speed, seed);
    }
    LuxTtsError failure(const std::vector<std::int64_t>& prompt,
                        const std::vector<std::int64_t>& text, const std::vector<float>& audio,
                        float speed = 1.0f) const {
        // The result of a pass is dropped; what counts is the LuxTtsError it throws. The seed
        // stays at the default 42, as the refusals tested do not depend on noise.
        return testsupport::failureOf<LuxTtsError>([&] { run(prompt, text, audio, speed); });
    }
    // A later pass replaces what this returns, so a test that compares passes has to copy the
    // arrays between runs.
    testsupport::luxtts::LuxTtsModelInputs inputs() const { return models_.lastInputs(); }

  private:
    static inline int serial_ = 0;
    testsupport::TemporaryDirectory folder_;
    testsupport::luxtts::ScriptedLuxTtsModels models_;
    std::shared_ptr<LuxTtsModelStore> store_;
    LuxTtsSynthesizer synthesizer_;
};

// Band 0 of the embedding the stand-in encoder gives a token slot, times 10.
float luxMelOfSlot(const std::vector<std::int64_t>& tokens, std::size_t slot) {
    // The encoder gives id ÷ 100 in band 0 and the mel is ten times that: id 12 becomes 0.12, then
    // 1.2. Slots past the tokens hold the pad row's −0.5, hence −5.
    return slot < tokens.size() ? static_cast<float>(tokens[slot]) / 10.0f : -5.0f;
}

TEST(LuxTtsSynthesizerTest, APassFeedsEachModelAndKeepsTheGeneratedFramesAudio) {
    // The capture has to exist before the pass runs, or the line it logs would be missed.
    platform::log::ScopedLogCapture capture;
    const LuxTtsPassRig rig;
    // 1 s of prompt: P = 94 frames for 40 prompt tokens; 41 text tokens need G = ⌈96.35⌉ = 97.
    const auto prompt = luxIds(40);
    // Starting at 5 instead of 2 makes the text ids differ from the prompt ids at the same
    // position, so a mix-up of the two shows.
    const auto text = luxIds(41, 5);
    const auto result = rig.run(prompt, text, luxPrompt(24000, 0.2f));
    EXPECT_EQ(result.sampleRate, 48000);
    EXPECT_EQ(result.promptFrames, 94);
    EXPECT_EQ(result.generatedFrames, 97);
    EXPECT_EQ(result.featuresLength, 191);
    EXPECT_EQ(result.redraws, 0);
    EXPECT_EQ(result.residualPauses, 0);
    // G frames give G − 1 hops of 512 samples: 97 frames keep 96 × 512 = 49152, although the
    // 282-frame bucket yields 144384.
    ASSERT_EQ(result.samples.size(), 96u * 512u);
    EXPECT_THAT(capture.messages("LuxTtsSynthesizer"),
                ElementsAre("LuxTTS synth: prompt 94 frames, generated 97 frames (bucket 282), "
                            "49152 samples @48kHz"));

    const auto inputs = rig.inputs();
    std::vector<std::int64_t> tokens(prompt);
    tokens.insert(tokens.end(), text.begin(), text.end());
    ASSERT_EQ(inputs.tokens.size(), 256u);
    // Slots 0 … 80 hold prompt then text ids (40 + 41); the rest hold id 0. In the mask 1 marks
    // padding and 0 a real token, the same sense as the frame mask below.
    for (std::size_t slot = 0; slot < 256; ++slot) {
        EXPECT_EQ(inputs.tokens[slot], slot < 81 ? tokens[slot] : 0) << slot;
        EXPECT_EQ(inputs.tokenMask[slot], slot < 81 ? 0.0f : 1.0f) << slot;
    }
    EXPECT_EQ(inputs.encoderCalls, 1);
    EXPECT_EQ(inputs.decoderCalls, 4);
    // These are the even steps 0, ¼, ½ and ¾ put through t ÷ (2 − t): ¼ gives 0.25 ÷ 1.75 = 1/7, ½
    // gives 1/3 and ¾ gives 3/5.
    EXPECT_THAT(inputs.times,
                ElementsAre(0.0f, static_cast<float>(1.0 / 7.0), static_cast<float>(1.0 / 3.0),
                            static_cast<float>(3.0 / 5.0)));
    EXPECT_EQ(inputs.guidanceScale, 3.0f);

    // Frames 0 … 161 belong to the 81 tokens two by two, 162 … 190 to the pad row.
    std::vector<float> noise(191 * 100);
    // The rig ran with its default seed 42, so drawing the noise again for 191 frames of 100 bands
    // reproduces the decoder's first state exactly.
    LuxTtsSolver::initialNoise(42, noise);
    // A level of 0.2 is loud enough to be used unchanged, so the mel of the raw prompt is the one
    // expected in the condition.
    const auto promptMel = LuxTtsMelExtractor().extract(luxPrompt(24000, 0.2f));
    for (std::size_t frame = 0; frame < 1024; ++frame) {
        // 191 frames over 81 tokens make ⌊2.36⌋ = 2 frames a token. That covers 162 frames, and
        // the 29 left over go to slot 81, the row just after the last token.
        const std::size_t slot = frame < 162 ? frame / 2 : 81;
        EXPECT_EQ(inputs.frameMask[frame], frame < 191 ? 0.0f : 1.0f) << frame;
        // Steps of 33 visit bands 0, 33, 66 and 99, which includes both ends of a row without
        // comparing all 102400 values.
        for (std::size_t band = 0; band < 100; band += 33) {
            const std::size_t i = frame * 100 + band;
            EXPECT_EQ(inputs.firstState[i], frame < 191 ? noise[i] : 0.0f) << frame;
            const float embed = (slot < 81 ? static_cast<float>(tokens[slot]) / 100.0f : -0.5f) +
                                static_cast<float>(band) / 10000.0f;
            EXPECT_EQ(inputs.textCondition[i], frame < 191 ? embed : 0.0f) << frame;
            // The speech condition holds the prompt's mel scaled by 0.1 on its 94 frames and zero
            // from there on; the frames to be generated get no speech condition.
            EXPECT_EQ(inputs.speechCondition[i], frame < 94 ? promptMel[i] * 0.1f : 0.0f) << frame;
        }
    }

    // The vocoder sees ten times the generated frames, then the log floor.
    ASSERT_EQ(inputs.melBucket, 282);
    // The vocoder's mel is laid out band by band, so `column` alone addresses band 0 and `99 * 282
    // + column` band 99. The decoder arrays above go frame by frame instead.
    for (std::size_t column = 0; column < 282; ++column) {
        // Column 0 is the first generated frame: the 94 prompt frames are cut off before the
        // vocoder runs.
        const std::size_t frame = 94 + column;
        const std::size_t slot = frame < 162 ? frame / 2 : 81;
        const float expected = column < 97 ? luxMelOfSlot(tokens, slot) : std::log(1e-7f);
        EXPECT_NEAR(inputs.mel[column], expected, 1e-4) << column;
        // Band 99 adds 99 ÷ 10000 to the embedding, and so 0.099 to the mel. The floor in the
        // unused columns is the same for every band.
        EXPECT_NEAR(inputs.mel[99 * 282 + column], column < 97 ? expected + 0.099f : expected, 1e-4)
            << column;
    }
    // Each sample shows its column, clipped to [−1, 1].
    for (std::size_t s = 0; s < result.samples.size(); s += 97) {
        // A stride of 97 shares no factor with 512, so the checks drift through the positions
        // within a hop. Sample 0 is frame 94, slot 47, text id 12: raw 1.2, clipped to 1.
        const std::size_t frame = 94 + s / 512;
        const float raw =
            luxMelOfSlot(tokens, frame < 162 ? frame / 2 : 81) + static_cast<float>(s % 512) / 1e6f;
        if (std::abs(raw) > 1.0f) {
            EXPECT_EQ(result.samples[s], raw > 0 ? 1.0f : -1.0f) << s;
        } else {
            EXPECT_NEAR(result.samples[s], raw, 1e-4) << s;
        }
    }
}

TEST(LuxTtsSynthesizerTest, AQuietPromptIsRaisedForConditioningAndItsOutputLowered) {
    const LuxTtsPassRig rig;
    const auto loud = rig.run(luxIds(40), luxIds(41, 5), luxPrompt(24000, 0.2f));
    // This pass must come second: the inputs read below are those of the last run, and they have
    // to be the quiet prompt's.
    const auto quiet = rig.run(luxIds(40), luxIds(41, 5), luxPrompt(24000, 0.05f));
    const auto raisedMel = LuxTtsMelExtractor().extract(luxPrompt(24000, 0.1f));
    const auto inputs = rig.inputs();
    for (std::size_t i = 0; i < 94 * 100; i += 7) {
        // A level of 0.05 is doubled to 0.1 before the mel is taken, so the condition matches a
        // prompt recorded at 0.1 bit for bit.
        EXPECT_EQ(inputs.speechCondition[i], raisedMel[i] * 0.1f) << i;
    }
    ASSERT_EQ(quiet.samples.size(), loud.samples.size());
    for (std::size_t s = 0; s < quiet.samples.size(); s += 101) {
        EXPECT_EQ(quiet.samples[s], static_cast<float>(loud.samples[s] * 0.5)) << s;
    }
    // The loud pass peaks at the clip limit 1. A peak of exactly 0.5 shows that clipping comes
    // before the rescale; the other way round, a raw 1.2 would give 0.6.
    EXPECT_EQ(*std::max_element(quiet.samples.begin(), quiet.samples.end()), 0.5f);
}

TEST(LuxTtsSynthesizerTest, OnlyTheFirstFiveSecondsOfThePromptCondition) {
    const LuxTtsPassRig rig;
    auto prompt = luxPrompt(120000, 0.2f);
    // The first 120000 samples are 5 s at 24 kHz. NaN in a prompt is refused, so this pass
    // succeeds because the tail is cut before the samples are checked.
    prompt.resize(130000, std::numeric_limits<float>::quiet_NaN());
    // 469 prompt frames over 100 tokens make 4.69 a token, and 20 text tokens need ⌈93.8⌉ = 94.
    const auto result = rig.run(luxIds(100), luxIds(20), prompt);
    EXPECT_EQ(result.promptFrames, 469);
    EXPECT_EQ(result.generatedFrames, 94);

    // 128 samples, half a hop of 256, are the fewest that still give a frame. With 1 + 10 frames
    // for 1 + 10 tokens this also sits right at one frame per token.
    const auto shortest = rig.run({2}, luxIds(10), luxPrompt(128, 0.2f));
    EXPECT_EQ(shortest.promptFrames, 1);
    EXPECT_EQ(shortest.generatedFrames, 10);
    EXPECT_EQ(shortest.samples.size(), 9u * 512u);
}

TEST(LuxTtsSynthesizerTest, SeedZeroIsTheDefaultNoise) {
    const LuxTtsPassRig rig;
    std::vector<std::vector<float>> states;
    for (const std::uint64_t seed : {0ull, 0xdeadbeefcafebabeull, 7ull}) {
        rig.run(luxIds(40), luxIds(41), luxPrompt(24000, 0.2f), 1.0f, seed);
        // The first state is copied out here because the next pass overwrites it. Seed 7 is there
        // to show that the seed matters at all.
        states.push_back(rig.inputs().firstState);
    }
    EXPECT_EQ(states[0], states[1]);
    EXPECT_NE(states[0], states[2]);
}

TEST(LuxTtsSynthesizerTest, InputsAreCheckedInOrder) {
    const LuxTtsPassRig rig;
    const auto audio = luxPrompt(24000, 0.2f);
    // Two bad samples of different kinds: the message counts both NaN and infinity but gives the
    // index of the first.
    std::vector<float> withNaN = audio;
    withNaN[10] = std::numeric_limits<float>::quiet_NaN();
    withNaN[20] = -std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<std::int64_t> prompt;
        std::vector<std::int64_t> text;
        std::vector<float> audio;
        float speed;
        LuxTtsError error;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Early rows are wrong in several ways at once, so the error they give fixes the order of the
    // checks: the first has no prompt, no text, no audio and speed 0. Later rows fail one check.
    // With 128 samples, 1 frame for 100 prompt tokens gives ⌈1.5⌉ = 2 for 150 text tokens, hence 3
    // frames for 250 tokens.
    const Case cases[] = {
        {{}, {}, {}, 0.0f, LuxTtsError::tokenizerFailed("prompt produced no tokens")},
        {{2}, {}, {}, 0.0f, LuxTtsError::tokenizerFailed("text produced no tokens")},
        {{2}, {3}, {}, 0.0f, LuxTtsError::invalidPromptAudio("no samples")},
        {{2}, {3}, audio, 0.0f, LuxTtsError::invalidPromptAudio("speed must be > 0 (got 0.0)")},
        {{2}, {3}, audio, -1.5f, LuxTtsError::invalidPromptAudio("speed must be > 0 (got -1.5)")},
        {{2}, {3}, audio, nan, LuxTtsError::invalidPromptAudio("speed must be > 0 (got nan)")},
        {{2},
         {3},
         withNaN,
         1.0f,
         LuxTtsError::invalidPromptAudio(
             "prompt audio holds 2 samples that are NaN or infinite, the first at sample 10")},
        {{2},
         {3},
         std::vector<float>(24000, 0.0f),
         1.0f,
         LuxTtsError::invalidPromptAudio("prompt audio is silent")},
        {{2},
         {3},
         luxPrompt(127, 0.2f),
         1.0f,
         LuxTtsError::invalidPromptAudio("prompt too short for one mel frame")},
        {luxIds(200), luxIds(56), audio, 1.0f,
         LuxTtsError::inputTooLong("prompt + text tokens 256 + pad slot > 256")},
        {{2},
         {3},
         luxPrompt(128, 0.2f),
         1.0f,
         LuxTtsError::tokenizerFailed("estimated only 1 generated frames \u2014 text too short")},
        {luxIds(100), luxIds(150), luxPrompt(128, 0.2f), 1.0f,
         LuxTtsError::degenerateDuration(3, 250)},
        {{2},
         {3, std::int64_t{1} << 40},
         audio,
         1.0f,
         LuxTtsError::tokenizerFailed(
             "token id 1099511627776 does not fit the text encoder's 32-bit input")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.what());
        // Whole errors are compared, so the case and its values have to match, not just the
        // message.
        EXPECT_EQ(rig.failure(c.prompt, c.text, c.audio, c.speed), c.error);
    }
}

TEST(LuxTtsSynthesizerTest, FramesAndBucketsAtTheirLimits) {
    const LuxTtsPassRig rig;
    // 255 tokens fit the slots.
    EXPECT_EQ(rig.run(luxIds(200), luxIds(55), luxPrompt(102400, 0.2f)).generatedFrames, 110);

    // 469 prompt frames over 7 tokens make 67 a token; 8 text tokens at a speed near 0.966.
    const auto frames = [](float speed) {
        // The estimate is repeated here in double: 469 ÷ 7 × 8 = 536, and 536 ÷ 0.9658 = 554.98
        // gives 555 frames, while 536 ÷ 0.9645 = 555.7 gives 556.
        return 469 + static_cast<int>(std::ceil(469.0 / 7.0 * 8.0 / static_cast<double>(speed)));
    };
    // The two speeds are float literals, so these assertions first confirm that they land on
    // either side of 1024 before the pass is tested with them.
    ASSERT_EQ(frames(0.9658f), 1024);
    ASSERT_EQ(frames(0.9645f), 1025);
    const auto full = rig.run(luxIds(7), luxIds(8), luxPrompt(120000, 0.2f), 0.9658f);
    EXPECT_EQ(full.featuresLength, 1024);
    EXPECT_EQ(rig.inputs().melBucket, 555);
    // 556 generated frames would not fit the largest bucket either; the message shows that the
    // total length is checked first.
    EXPECT_EQ(rig.failure(luxIds(7), luxIds(8), luxPrompt(120000, 0.2f), 0.9645f),
              LuxTtsError::inputTooLong("features length 1025 > 1024 frames (shorter text or "
                                        "shorter prompt required)"));

    // 282 prompt frames for one token, one text token: G = 282; 283 frames: G = 283.
    rig.run({2}, {3}, luxPrompt(72192, 0.2f));
    EXPECT_EQ(rig.inputs().melBucket, 282);
    rig.run({2}, {3}, luxPrompt(72448, 0.2f));
    EXPECT_EQ(rig.inputs().melBucket, 555);
    // 278 prompt frames for one token make 556 for two. The total of 834 is within 1024, so here
    // the vocoder bucket is the limit that refuses.
    EXPECT_EQ(rig.failure({2}, {3, 4}, luxPrompt(71168, 0.2f)),
              LuxTtsError::inputTooLong("generated frames 556 exceed the largest vocoder bucket "
                                        "(555)"));

    // A speed near 0 puts the estimate far beyond any frame count: refused, never wrapped.
    const auto tiny = rig.failure({2}, {3}, luxPrompt(24000, 0.2f), 1e-30f);
    // 94 ÷ 1e-30 is about 9.4e31, beyond any 64-bit integer, so the limit has to be compared
    // before the estimate is converted to one. The later digits depend on float rounding; hence
    // the prefix.
    EXPECT_EQ(tiny.errorCase(), LuxTtsError::Case::inputTooLong);
    EXPECT_THAT(tiny.values().front(), StartsWith("features length 9"));
    EXPECT_GT(tiny.values().front().size(), std::string("features length 9e31").size());
    // Infinity passes the check for speed > 0, but 94 ÷ ∞ is 0 frames, which is refused as text
    // too short.
    const auto huge =
        rig.failure({2}, {3}, luxPrompt(24000, 0.2f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(huge, LuxTtsError::tokenizerFailed(
                        "estimated only 0 generated frames \u2014 text too short"));
}

TEST(LuxTtsSynthesizerTest, OutputsInOtherLayoutsAreReadOrRefused) {
    const auto audio = luxPrompt(24000, 0.2f);
    const auto reference = LuxTtsPassRig().run(luxIds(40), luxIds(41), audio);

    // Padding widens the distance between rows while values within a row stay adjacent. Such
    // outputs are read by their strides, so the samples must equal the unpadded ones.
    ScriptedLuxTtsOptions padded;
    padded.embeds.rowPadding = 3;
    padded.velocity.rowPadding = 5;
    padded.audio.rowPadding = 2;
    EXPECT_EQ(LuxTtsPassRig(padded).run(luxIds(40), luxIds(41), audio).samples, reference.samples);

    ScriptedLuxTtsOptions shortAudio;
    // 49152 samples are wanted but the vocoder gives 1000: the pass keeps what there is and does
    // not fail.
    shortAudio.audioLength = 1000;
    EXPECT_EQ(LuxTtsPassRig(shortAudio).run(luxIds(40), luxIds(41), audio).samples.size(), 1000u);

    struct Case {
        const char* name;
        ScriptedLuxTtsOptions options;
        std::string stage;
        std::string detail;
    };
    std::vector<Case> cases(8);
    // In each case the whole struct is assigned first and an option set afterwards; the other
    // order would reset the option to its default.
    cases[0] = {"float16 embeddings",
                {},
                "TextEncoder",
                "unexpected output layout: shape [1, 256, 100] strides [25600, 100, 1] dtype "
                "float16"};
    cases[0].options.embeds.type = platform::ml::MLMultiArrayDataType::float16;
    cases[1] = {"strided velocity",
                {},
                "FmDecoder step 0",
                "unexpected output layout: shape [1, 1024, 100] strides [204800, 200, 2]"};
    // Unlike row padding, a gap between neighbouring values in a row is refused.
    cases[1].options.velocity.lastStride = 2;
    cases[2] = {"too few embedding rows",
                {},
                "TextEncoder",
                "unexpected output layout: shape [1, 81, 100]"};
    // 81 rows would cover the 40 + 41 tokens but not the pad row that the leftover frames read, so
    // 82 are needed.
    cases[2].options.embedRows = 81;
    cases[3] = {"too few velocity rows",
                {},
                "FmDecoder step 0",
                "unexpected output layout: shape [1, 190, 100]"};
    // One row fewer than the 94 + 97 = 191 frames of the pass.
    cases[3].options.velocityRows = 190;
    cases[4] = {"no embeddings", {}, "TextEncoder", "no token_embeds"};
    cases[4].options.embedsName = "embeddings";
    cases[5] = {"no velocity", {}, "FmDecoder step 0", "no v output"};
    cases[5].options.velocityName = "velocity";
    cases[6] = {"audio of rank one", {}, "Vocoder282", "unexpected output layout: shape [144384]"};
    // 144384 is 282 × 512, the full length for the bucket, so it is the rank alone that is
    // refused.
    cases[6].options.audioOfRankOne = true;
    cases[7] = {"failing third step", {}, "FmDecoder step 2", "scripted decoder failure"};
    // Decoder calls count from 0, like the step in the stage name: call 2 is the third.
    cases[7].options.failingDecoderCall = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = LuxTtsPassRig(c.options).failure(luxIds(40), luxIds(41), audio);
        // This must stop the test on another kind of error, because the lines below index two
        // values, stage and detail.
        ASSERT_EQ(error.errorCase(), LuxTtsError::Case::inferenceFailed) << error.what();
        EXPECT_EQ(error.values()[0], c.stage);
        EXPECT_THAT(error.values()[1], HasSubstr(c.detail));
    }
    // The refusal names the read it was asked for.
    cases[2].options.embedRows = 81;
    EXPECT_THAT(LuxTtsPassRig(cases[2].options).failure(luxIds(40), luxIds(41), audio).what(),
                HasSubstr("dtype float32 for 82\u00d7100 read"));
}

TEST(LuxTtsSynthesizerTest, AStoreNotLoadedIsNotInitialized) {
    testsupport::TemporaryDirectory folder;
    const LuxTtsSynthesizer synthesizer(
        std::make_shared<LuxTtsModelStore>(folder.path(), "gpu", std::nullopt));
    try {
        // The inputs would pass on a loaded store: 94 prompt frames for one token give 282 for
        // three. The error can therefore come only from the store, on which `loadIfNeeded` was not
        // called.
        synthesizer.synthesize(std::vector<std::int64_t>{2}, std::vector<std::int64_t>{3, 4, 5},
                               luxPrompt(24000, 0.2f), 1.0f, 1);
        ADD_FAILURE() << "no error";
    } catch (const LuxTtsError& error) {
        EXPECT_EQ(error, LuxTtsError::notInitialized());
    }
}

}  // namespace
}  // namespace sonavex::tests
