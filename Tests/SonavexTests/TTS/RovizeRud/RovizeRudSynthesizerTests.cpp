// The seven-stage chain over stand-in stage models that speak a known waveform.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stop_token>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudSynthesizer.h"
#include "SonavexTestSupport/ScriptedRovizeRudStages.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "TestSupport/Ramps.h"

using namespace sonavex;
using ::testing::ElementsAre;
using testsupport::rovizerud::LegacyStageOptions;
using testsupport::rovizerud::ScriptedRovizeRudStages;

namespace {

const std::vector<std::int32_t> ids{0, 50, 83, 54, 0};

// The two halves start at different values, 0.5 and 0.25, so a stage handed the wrong half fails
// the value checks. Both must stay 128 long, because the synthesizer rejects other lengths before
// it asks for a model.
const std::vector<float> styleS = testsupport::ramp(128, 0.5F, 1.0F / 128);
const std::vector<float> styleTimbre = testsupport::ramp(128, 0.25F, 1.0F / 128);

RovizeRudSynthesisResult speak(ScriptedRovizeRudStages& stages, float speed = 1.0F) {
    return RovizeRudSynthesizer::synthesize(ids, styleS, styleTimbre, speed, stages);
}

std::optional<RovizeRudError> failureOf(LegacyStageOptions options) {
    ScriptedRovizeRudStages stages(std::move(options));
    return rovizeRudFailureOf([&] { speak(stages); });
}

// An uptime clock that each stage advances by its own number of milliseconds.
class SteppedUptime {
  public:
    // The installed source captures this object, so it must stay in place until the destructor
    // puts the previous source back; otherwise later clock reads would go through a dangling
    // pointer.
    SteppedUptime() {
        previous_ = platform::time::setUptimeSource([this] { return now_.load(); });
    }
    ~SteppedUptime() { platform::time::setUptimeSource(previous_); }
    // The source counts nanoseconds: advanceMs(3) adds 3,000,000.
    void advanceMs(std::uint64_t milliseconds) { now_ += milliseconds * 1'000'000; }

  private:
    std::atomic<std::uint64_t> now_{1'000'000'000};
    platform::time::UptimeSource previous_;
};

}  // namespace

TEST(RovizeRudSynthesizerTest, SpeaksTheTailsWaveformWithCountsAndDurations) {
    ScriptedRovizeRudStages stages({.durations = [](const std::vector<std::int32_t>&) {
        return std::vector<float>{1.0F, 2.5F, 0.4F, 3.0F, 1.5F};
    }});
    const auto result = speak(stages);

    // 2.5 rounds to 3, where rounding halves to even would give 2, and 0.4 rounds to 0 but is
    // raised to the minimum of 1. The sum, 1 + 3 + 1 + 3 + 2, is the 10 frames expected next.
    EXPECT_THAT(result.predictedDurations, ElementsAre(1, 3, 1, 3, 2));
    EXPECT_EQ(result.acousticFrames, 10);
    EXPECT_EQ(result.encoderTokens, 5);
    EXPECT_EQ(result.inputIds, ids);
    EXPECT_EQ(result.sampleRate, 24000);
    EXPECT_FALSE(result.usedFastVocoder);
    // The call takes ids rather than text, so both text fields stay unset.
    EXPECT_EQ(result.normalizedText, std::nullopt);
    EXPECT_EQ(result.phonemes, "");
    ASSERT_EQ(result.samples.size(), 10u * 600u);
    // Every frame is the known waveform scaled by the first timbre value, through float16.
    const float scale = platform::dsp::halfToFloat(platform::dsp::floatToHalf(styleTimbre[0]));
    // The indices cover the first, an inner and the last sample of frame 0, the first of frame 1
    // (600 % 600 = 0), and the last sample of all ten frames (5999 % 600 = 599).
    for (std::size_t index : {0u, 7u, 599u, 600u, 5999u}) {
        EXPECT_FLOAT_EQ(result.samples[index], scale * testsupport::rovizerud::knownWave(
                                                           static_cast<std::int64_t>(index % 600)));
    }
    EXPECT_THAT(stages.log().stagesRun, ElementsAre("albert", "postAlbert", "alignment", "prosody",
                                                    "noise", "vocoder", "tail"));
}

TEST(RovizeRudSynthesizerTest, EachStageGetsItsInputsInTheirTypes) {
    ScriptedRovizeRudStages stages;
    // A speed other than 1 shows up twice: as the input to postAlbert and in the shortened
    // durations that reach alignment.
    speak(stages, 2.0F);
    const auto& inputs = stages.log().inputs;
    const auto& types = stages.log().inputTypes;

    EXPECT_THAT(inputs.at("albert.attention_mask"), ::testing::Each(1.0F));
    EXPECT_EQ(inputs.at("postAlbert.speed"), std::vector<float>{2.0F});
    EXPECT_EQ(inputs.at("postAlbert.style_s").size(), 128u);
    EXPECT_FLOAT_EQ(inputs.at("prosody.style_s")[0], 0.5F);
    EXPECT_FLOAT_EQ(inputs.at("noise.style_timbre")[1], styleTimbre[1]);
    // Two frames per token at speed 1 become one at speed 2.
    EXPECT_THAT(inputs.at("alignment.pred_dur"), ElementsAre(1, 1, 1, 1, 1));
    // Five frames give ten values, so the pitch curve holds two per frame.
    EXPECT_EQ(inputs.at("vocoder.F0_curve").size(), 10u);
    // Types belong to the receiving stage, not to the value: F0_curve and style_timbre go to noise
    // as float32 but to vocoder as float16.
    const std::map<std::string, std::string> expectedTypes{
        {"albert.input_ids", "int32"},       {"postAlbert.bert_dur", "float16"},
        {"postAlbert.style_s", "float16"},   {"postAlbert.speed", "float16"},
        {"alignment.pred_dur", "int32"},     {"alignment.d", "float16"},
        {"prosody.en", "float16"},           {"noise.F0_curve", "float32"},
        {"noise.style_timbre", "float32"},   {"vocoder.F0_curve", "float16"},
        {"vocoder.N_pred", "float16"},       {"vocoder.x_source_1", "float16"},
        {"vocoder.style_timbre", "float16"}, {"tail.x_pre", "float32"},
    };
    for (const auto& [input, type] : expectedTypes) {
        EXPECT_EQ(types.at(input), type) << input;
    }
}

TEST(RovizeRudSynthesizerTest, StageTimesAreTheModelCallsAlone) {
    SteppedUptime uptime;
    // The clock moves only inside a stage, by the stage's enum value plus one, so each of the
    // seven gets a different time from 1 to 7 ms and swapped fields would show.
    ScriptedRovizeRudStages stages({.onStage = [&](RovizeRudStage stage) {
        uptime.advanceMs(static_cast<std::uint64_t>(stage) + 1);
    }});
    const auto result = speak(stages);
    EXPECT_EQ(result.timings, (RovizeRudStageTimings{1, 2, 3, 4, 5, 6, 7, 0, 0, 0}));
}

TEST(RovizeRudSynthesizerTest, DurationsRoundHalvesAwayFromZeroWithinOneTo2000) {
    // 2000.5 rounds to 2001 and is clamped back. 1e30 does not fit an integer, so the clamp has to
    // come before the conversion.
    EXPECT_THAT(RovizeRudSynthesizer::predictedDurations(
                    std::vector<float>{0.4F, 1.5F, 2.5F, -7.0F, 2000.4F, 2000.5F, 1e30F}),
                ElementsAre(1, 2, 3, 1, 2000, 2000, 2000));
    EXPECT_TRUE(RovizeRudSynthesizer::predictedDurations({}).empty());
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        const auto failure = rovizeRudFailureOf([&] {
            // The bad value stands second, so checking the first element alone would not pass.
            RovizeRudSynthesizer::predictedDurations(std::vector<float>{1.0F, bad});
        });
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, RovizeRudError::nonFiniteModelOutput("postAlbert", "duration"));
    }
}

TEST(RovizeRudSynthesizerTest, FramesAreCappedAt2000) {
    const auto frames = [](float total) {
        return [total](const std::vector<std::int32_t>&) {
            // The first token takes what the other four leave: 1996 + 4 = 2000 fits, 1997 + 4 =
            // 2001 does not. No single token reaches its own limit of 2000, so only the sum can
            // trip the cap.
            return std::vector<float>{total - 4.0F, 1.0F, 1.0F, 1.0F, 1.0F};
        };
    };
    ScriptedRovizeRudStages exact({.durations = frames(2000.0F)});
    EXPECT_EQ(speak(exact).samples.size(), 2000u * 600u);

    const auto over = failureOf({.durations = frames(2001.0F)});
    ASSERT_TRUE(over);
    EXPECT_EQ(*over, RovizeRudError::acousticFramesExceedCap(2001, 2000));

    // The first duration clamps to 2000, and the others would push the sum past the cap, yet the
    // NaN is what gets reported.
    const auto nan = failureOf({.durations = [](const std::vector<std::int32_t>&) {
        return std::vector<float>{1e6F, std::nanf(""), 1.0F};
    }});
    ASSERT_TRUE(nan);
    EXPECT_EQ(*nan, RovizeRudError::nonFiniteModelOutput("postAlbert", "duration"));
}

TEST(RovizeRudSynthesizerTest, StyleHalvesMustHold128ValuesStyleSFirst) {
    ScriptedRovizeRudStages stages;
    const std::vector<float> short127(127, 0.0F);
    const std::vector<float> long129(129, 0.0F);
    // Both halves are wrong here, which pins the order of the checks: style_s is named first.
    const auto both = rovizeRudFailureOf(
        [&] { RovizeRudSynthesizer::synthesize(ids, short127, long129, 1.0F, stages); });
    ASSERT_TRUE(both);
    EXPECT_EQ(std::string(both->what()),
              "RovizeRud voice pack is invalid: style_s must be length 128, got 127");
    const auto timbre = rovizeRudFailureOf(
        [&] { RovizeRudSynthesizer::synthesize(ids, styleS, long129, 1.0F, stages); });
    ASSERT_TRUE(timbre);
    EXPECT_EQ(*timbre,
              RovizeRudError::invalidVoicePack("style_timbre must be length 128, got 129"));
    // Lengths are checked before the first model is requested.
    EXPECT_TRUE(stages.requested().empty());
}

TEST(RovizeRudSynthesizerTest, FailuresNameTheirStageOrOutput) {
    const auto missingTail = failureOf({.missing = {RovizeRudStage::tail}});
    ASSERT_TRUE(missingTail);
    EXPECT_EQ(*missingTail, RovizeRudError::modelNotLoaded("KokoroTail_v2.mlmodelc"));

    const auto failing = failureOf({.failing = RovizeRudStage::noise});
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->errorCase(), RovizeRudError::Case::predictionFailed);
    EXPECT_EQ(failing->values().at(0), "noise");
    EXPECT_THAT(failing->what(), ::testing::HasSubstr("stand-in failure"));

    const auto missingOutput = failureOf({.omittedOutputs = {"prosody.N"}});
    ASSERT_TRUE(missingOutput);
    EXPECT_EQ(*missingOutput,
              RovizeRudError::unexpectedOutputShape("prosody", "MLMultiArray for 'N'", "nil"));

    // One NaN inside the third frame (samples 1200 to 1799) is enough to reject the whole audio.
    const auto nanAudio = failureOf({.nanSamples = {1234}});
    ASSERT_TRUE(nanAudio);
    EXPECT_EQ(*nanAudio, RovizeRudError::nonFiniteModelOutput("tail", "audio"));
}

TEST(RovizeRudSynthesizerTest, WithEveryModelButTheTailTheFirstSixRun) {
    ScriptedRovizeRudStages stages({.missing = {RovizeRudStage::tail}});
    EXPECT_THROW(speak(stages), RovizeRudError);
    EXPECT_EQ(stages.log().stagesRun.size(), 6u);
    // Models are requested as their turn comes, so a missing tail is discovered only after six
    // stages have run.
    EXPECT_EQ(stages.requested().back(), RovizeRudStage::tail);
}

TEST(RovizeRudSynthesizerTest, CancellationStopsAfterAStageButNeverAfterTheTail) {
    for (const RovizeRudStage stage : allRovizeRudStages) {
        SCOPED_TRACE(rawValue(stage));
        std::stop_source stop;
        const platform::concurrency::CancellationScope scope(stop.get_token());
        ScriptedRovizeRudStages stages({.onStage = [&](RovizeRudStage running) {
            // The stop is requested while the stage is still running. That stage completes and is
            // logged last, and the chain throws before the next one; after the tail, the finished
            // audio is returned instead.
            if (running == stage) {
                stop.request_stop();
            }
        }});
        if (stage == RovizeRudStage::tail) {
            EXPECT_EQ(speak(stages).samples.size(), 10u * 600u);
        } else {
            EXPECT_THROW(speak(stages), platform::concurrency::CancellationError);
            EXPECT_EQ(stages.log().stagesRun.back(), rawValue(stage));
        }
    }
    std::stop_source stop;
    // With the stop already requested, the chain throws before asking for any model.
    stop.request_stop();
    const platform::concurrency::CancellationScope scope(stop.get_token());
    ScriptedRovizeRudStages stages;
    EXPECT_THROW(speak(stages), platform::concurrency::CancellationError);
    EXPECT_TRUE(stages.requested().empty());
}
