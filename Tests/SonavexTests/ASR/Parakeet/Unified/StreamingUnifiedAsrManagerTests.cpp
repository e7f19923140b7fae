// The unified streaming recognizer over its scripted models: windows planned as audio arrives,
// every encoder frame decoded once after its look-ahead, token timings on the stream's frame
// base, the final flush, failures, reset, model loading and memory on a long stream.

#include "Sonavex/ASR/Parakeet/Unified/StreamingUnifiedAsrManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/TDT/Decoder/ProcessingFailure.h"
#include "SonavexTests/ASR/Parakeet/Unified/UnifiedHarness.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace unifiedtest {
namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;
using sonavex::StreamingUnifiedAsrManager;
using sonavex::UnifiedEncoderPrecision;
using ::testing::ElementsAre;
using testsupport::unified::ModelFolderOptions;

// Ids 5 to 59 each get a piece that begins with the word mark, so every token decoded with this
// vocabulary is a word of its own: tokens 5 and 6 read as "w5 w6", not "w5w6".
std::map<int, std::string> words() {
    std::map<int, std::string> pieces;
    for (int id = 5; id < 60; ++id) {
        pieces[id] = wordMark + "w" + std::to_string(id);
    }
    return pieces;
}

// Fixture whose recognizers all write to the same two logs. A test that builds several recognizers
// sees their encoder calls and joint questions gathered in one list.
class StreamingUnifiedTest : public ::testing::Test {
  protected:
    // A loaded recognizer of the layout over a folder written with the options.
    std::unique_ptr<StreamingUnifiedAsrManager> recognizer(
        sonavex::UnifiedConfig config, ModelFolderOptions options = {},
        std::optional<MLModelConfiguration> configuration = std::nullopt,
        UnifiedEncoderPrecision precision = UnifiedEncoderPrecision::int8) {
        // Each recognizer gets its own folder, held by the fixture until the test ends, so a test
        // can build several without one model set overwriting another.
        const auto folder =
            folders.emplace_back(std::make_unique<testsupport::TemporaryDirectory>())->path();
        // The streaming encoder's file name carries the layout's suffix, such as 70_13_13, so the
        // folder has to be written for the same layout the recognizer is built with.
        options.streamingSuffixes = {config.contextSuffix()};
        options.encoder.log = encoderLog;
        options.joint.log = modelLog;
        // A test that brings no script gets the one that answers the bursts of the audio with
        // tokens from 5 upwards in order, which is why expected texts start at "w5".
        if (!options.script) {
            options.script = hearsEvents();
        }
        if (options.vocabulary.empty()) {
            options.vocabulary = words();
        }
        testsupport::unified::writeUnifiedModelFolder(folder, options);
        auto manager =
            std::make_unique<StreamingUnifiedAsrManager>(configuration, config, precision);
        manager->loadModels(folder);
        return manager;
    }

    std::vector<std::string> logged() const { return capture.messages("UnifiedStreaming"); }

    // Captures from before the first model is loaded, so messages logged during loading can be
    // checked too.
    platform::log::ScopedLogCapture capture;
    std::vector<std::unique_ptr<testsupport::TemporaryDirectory>> folders;
    std::shared_ptr<testsupport::unified::EncoderLog> encoderLog =
        std::make_shared<testsupport::unified::EncoderLog>();
    std::shared_ptr<ScriptedModelLog> modelLog = std::make_shared<ScriptedModelLog>();
};

TEST_F(StreamingUnifiedTest, TheFirstWindowHoldsItsLookAheadUntilFinish) {
    const auto config = layout(13, 13);
    auto manager = recognizer(config);
    EXPECT_EQ(manager->displayName(), "Parakeet Unified 0.6B (2080ms)");
    const auto audio = eventAudio(33280, {4, 20});
    // 32000 samples are 25 frames of 1280, one short of the 26 (13 to decode and 13 of look-ahead)
    // that the first window needs, so the encoder must not run yet.
    manager->appendAudio(monoBuffer(std::span(audio).first(32000)));
    manager->processBufferedAudio();
    EXPECT_TRUE(encoderLog->calls().empty());
    EXPECT_EQ(manager->getPartialTranscript(), "");

    // The last 1280 samples complete the window: 33280 samples, or 208 mel frames of 160 samples
    // each.
    manager->appendAudio(monoBuffer(std::span(audio).subspan(32000)));
    manager->processBufferedAudio();
    ASSERT_EQ(encoderLog->calls().size(), 1u);
    EXPECT_EQ(encoderLog->calls()[0].melLength, 208);
    // 26 valid frames: 0 to 12 decoded, 13 to 25 wait as look-ahead.
    std::vector<std::int64_t> first(13);
    std::iota(first.begin(), first.end(), 0);
    EXPECT_EQ(decodedFrames(*modelLog, plansOf(config, 33280)), first);
    // The event on frame 20 has already been through the encoder, but it lies in the look-ahead
    // and must not show in the text yet.
    EXPECT_EQ(manager->getPartialTranscript(), "w5");

    std::vector<std::string> partials;
    manager->setPartialTranscriptCallback(
        [&](const std::string& text) { partials.push_back(text); });
    // No more audio can come, so the flush decodes frames 13 to 25 without look-ahead and the word
    // of frame 20 appears.
    EXPECT_EQ(manager->finish(), "w5 w6");
    EXPECT_THAT(partials, ElementsAre("w5 w6"));
    std::vector<std::int64_t> all(26);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(decodedFrames(*modelLog, plansOf(config, 33280)), all);
    const auto timings = manager->consumeTokenTimings();
    ASSERT_EQ(timings.size(), 2u);
    EXPECT_EQ(timings[0].token, " w5");
    EXPECT_DOUBLE_EQ(timings[0].startTime, 4 * 0.08);
    EXPECT_DOUBLE_EQ(timings[1].startTime, 20 * 0.08);
    // With no token after it to clip it, the last one ends one frame after its start, at 21 * 0.08
    // = 1.68 s.
    EXPECT_DOUBLE_EQ(timings[1].endTime, 21 * 0.08);
    EXPECT_FLOAT_EQ(timings[1].confidence, 0.75f);

    // Finished: a second finish decodes nothing and gives the same text.
    EXPECT_EQ(manager->finish(), "w5 w6");
    // One call for the first window and one for the flush; the repeated finish adds none.
    EXPECT_EQ(encoderLog->calls().size(), 2u);
    // Taking the timings empties the list, while the transcript stays.
    EXPECT_TRUE(manager->consumeTokenTimings().empty());
    EXPECT_EQ(manager->getPartialTranscript(), "w5 w6");
}

class StreamingUnifiedLayoutTest : public StreamingUnifiedTest,
                                   public ::testing::WithParamInterface<sonavex::UnifiedConfig> {};

// The decoded frames must be exactly 0, 1, 2 and so on across all window borders: a gap would mean
// lost audio, a repeat would mean a word could be heard twice.
TEST_P(StreamingUnifiedLayoutTest, EveryFrameOfTheStreamIsDecodedOnceWithItsTiming) {
    const auto config = GetParam();
    auto manager = recognizer(config);
    const std::vector<int> events = {3, 17, 40, 41 + 30, 100, 149};
    // The 700 extra samples leave an incomplete frame at the end, so the flush is also tried on a
    // length that is not a multiple of 1280.
    const std::int64_t total = 150 * frameSamples + 700;
    const auto audio = eventAudio(total, events);
    stream(*manager, audio);
    const std::string text = manager->finish();

    const auto plans = plansOf(config, total);
    EXPECT_EQ(encoderLog->calls().size(), plans.size());
    const auto frames = decodedFrames(*modelLog, plans);
    std::vector<std::int64_t> expected(frames.size());
    std::iota(expected.begin(), expected.end(), 0);
    // The expected list takes its length from the decoded one, so this checks order and gaps; the
    // next check makes sure that the decoding reached the end of the 150 whole frames.
    EXPECT_EQ(frames, expected);
    EXPECT_GE(frames.size(), 150u);

    EXPECT_EQ(text, "w5 w6 w7 w8 w9 w10");
    // Every word here is a single token, so word times equal token times: the event on frame 17
    // gives 1.36 s to 1.44 s.
    const auto words = manager->consumeWordTimings();
    ASSERT_EQ(words.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_NEAR(words[i].startTime, events[i] * 0.08, 1e-9) << i;
        EXPECT_NEAR(words[i].endTime, events[i] * 0.08 + 0.08, 1e-9) << i;
    }
}

// The suffix names each instance. It holds just digits and underscores, which GoogleTest accepts
// in a test name.
INSTANTIATE_TEST_SUITE_P(Layouts, StreamingUnifiedLayoutTest,
                         ::testing::Values(layout(13, 13), layout(7, 7), layout(2, 2),
                                           layout(7, 1)),
                         [](const auto& parameter) { return parameter.param.contextSuffix(); });

TEST_F(StreamingUnifiedTest, AWindowThatEmitsCallsBackEvenWithoutTextAndTimingsAreClipped) {
    // Two tokens on one frame: the first one's end is clipped to the second one's start. Token 9
    // has no piece: no text, no timing, yet the window counts as having emitted.
    ModelFolderOptions options;
    // The last token tells the script how far it has got on a frame. On frame 2 it answers 5, then
    // 6, then blank, and the blank moves decoding on; without that final blank the frame would
    // keep emitting. The stream is short enough for its windows to start at sample 0, so a frame
    // in the window is also the frame of the stream.
    options.script = [](const JointQuery& query) {
        if (query.frame == 2 && query.lastToken == blank) {
            return JointAnswer{.token = 5};
        }
        if (query.frame == 2 && query.lastToken == 5) {
            return JointAnswer{.token = 6};
        }
        if (query.frame == 30 && query.lastToken != 9) {
            return JointAnswer{.token = 9};
        }
        return JointAnswer{.token = blank};
    };
    // "b" has no word mark and therefore joins the piece before it, giving "ab". Token 9 is left
    // out on purpose.
    options.vocabulary = {{5, wordMark + "a"}, {6, "b"}};
    auto manager = recognizer(layout(2, 2), options);
    int calls = 0;
    manager->setPartialTranscriptCallback([&](const std::string&) { ++calls; });
    // The second window (six frames) decodes frames 2 and 3.
    stream(*manager, eventAudio(6 * frameSamples, {}));
    // The first window decoded frames 0 and 1 and emitted nothing, so it made no callback; the
    // single call comes from the second window.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(manager->getPartialTranscript(), "ab");
    const auto timings = manager->consumeTokenTimings();
    ASSERT_EQ(timings.size(), 2u);
    EXPECT_DOUBLE_EQ(timings[0].startTime, 0.16);
    // One frame of length would end the token at 0.24 s, but the next token starts at 0.16 s as
    // well, so the first is left with no duration.
    EXPECT_DOUBLE_EQ(timings[0].endTime, 0.16);
    EXPECT_DOUBLE_EQ(timings[1].endTime, 0.24);

    // 28 more frames make 34 in all. With two frames of look-ahead, the window that ends there is
    // the one that decodes frames 30 and 31, where token 9 is emitted.
    stream(*manager, eventAudio(28 * frameSamples, {}));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(manager->getPartialTranscript(), "ab");
    EXPECT_TRUE(manager->consumeTokenTimings().empty());
}

TEST_F(StreamingUnifiedTest, AWindowThatFailsWhileDecodingLeavesItsFramesToTheNextWindow) {
    // The joint fails at its first question in the third window; the frames that window was to
    // decode, the event among them, come with the fourth.
    ModelFolderOptions options;
    // Windows count from 0, so 2 is the third. The flag lets the failure happen once; the lambda
    // is mutable because it changes that flag and may advance the captured script.
    options.script = [heard = hearsEvents(), failed = false](const JointQuery& query) mutable {
        if (query.window == 2 && !failed) {
            failed = true;
            throw std::runtime_error("the joint failed");
        }
        return heard(query);
    };
    const auto config = layout(2, 2);
    auto manager = recognizer(config, options);
    // Windows end at 4, 6, 8 and 10 frames; the third is to decode frames 4 and 5.
    const std::int64_t total = 10 * frameSamples;
    const auto audio = eventAudio(total, {4});
    manager->appendAudio(monoBuffer(std::span(audio).first(8 * frameSamples)));
    EXPECT_THROW(manager->processBufferedAudio(), std::exception);
    // The fourth window ends at frame 10 and decodes from frame 4 up to its look-ahead, so it
    // covers 4 to 7 instead of the usual two frames; finish then adds 8 and 9.
    manager->appendAudio(monoBuffer(std::span(audio).subspan(8 * frameSamples)));
    manager->processBufferedAudio();
    EXPECT_EQ(manager->finish(), "w5");
    const auto timings = manager->consumeTokenTimings();
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_DOUBLE_EQ(timings[0].startTime, 4 * 0.08);
    std::vector<std::int64_t> expected(10);
    std::iota(expected.begin(), expected.end(), 0);
    // The failed window did reach the encoder, so the logged window numbers still line up with the
    // planned windows.
    auto frames = decodedFrames(*modelLog, plansOf(config, total));
    // The failed window asked about frame 4 once before failing.
    frames.erase(std::find(frames.begin(), frames.end(), 4));
    EXPECT_EQ(frames, expected);
}

// The second word is "w6" because the scripted models go on counting events across the reset; it
// shows that the models were kept and not loaded anew.
TEST_F(StreamingUnifiedTest, ResetStartsTheStreamAgainOnTheSameModels) {
    auto manager = recognizer(layout(7, 7));
    stream(*manager, eventAudio(30 * frameSamples, {12}));
    EXPECT_EQ(manager->finish(), "w5");
    manager->reset();
    EXPECT_EQ(manager->getPartialTranscript(), "");
    stream(*manager, eventAudio(30 * frameSamples, {3}));
    EXPECT_EQ(manager->finish(), "w6");
    // Timings taken before the reset are dropped with it; the new ones restart at 0 s.
    const auto timings = manager->consumeTokenTimings();
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_DOUBLE_EQ(timings[0].startTime, 3 * 0.08);
    // Windows start at sample 0 again.
    EXPECT_EQ(encoderLog->calls().back().melLength, 30 * 8);
}

TEST_F(StreamingUnifiedTest, NothingDecodesBeforeTheModelsAreLoadedOrAfterCleanup) {
    StreamingUnifiedAsrManager manager(std::nullopt, layout(2, 2), UnifiedEncoderPrecision::int8);
    manager.appendAudio(monoBuffer(eventAudio(10 * frameSamples, {})));
    // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
    // types, and the braced list needs one common type.
    for (const auto& call : {+[](StreamingUnifiedAsrManager& m) { m.processBufferedAudio(); },
                             +[](StreamingUnifiedAsrManager& m) { m.finish(); }}) {
        try {
            call(manager);
            ADD_FAILURE() << "decoded without models";
        } catch (const sonavex::ASRError& error) {
            EXPECT_EQ(error.errorCase(), sonavex::ASRError::Case::notInitialized);
        }
    }
    // Audio is accepted before the models are loaded, and the two refused calls must not consume
    // any of it.
    EXPECT_EQ(manager.retainedSamples(), 10 * frameSamples);

    auto loaded = recognizer(layout(2, 2));
    loaded->cleanup();
    EXPECT_THROW(loaded->processBufferedAudio(), sonavex::ASRError);
    EXPECT_EQ(logged().back(), "StreamingUnifiedAsrManager resources cleaned up");
}

TEST_F(StreamingUnifiedTest, LayoutsThatCannotStreamAreRefusedWhenBuilt) {
    auto broken = layout(0, 2);
    EXPECT_THROW(StreamingUnifiedAsrManager(std::nullopt, broken, UnifiedEncoderPrecision::int8),
                 sonavex::ASRError);
    // Starting again from a valid layout leaves the blank id as the sole reason for the second
    // refusal.
    broken = layout(2, 2);
    broken.blankIdx = std::numeric_limits<std::int64_t>::max();
    EXPECT_THROW(StreamingUnifiedAsrManager(std::nullopt, broken, UnifiedEncoderPrecision::int8),
                 sonavex::ASRError);
}

TEST_F(StreamingUnifiedTest, EncoderOutputsThatDoNotFitDecodeNothingOrFail) {
    struct Case {
        std::string name;
        testsupport::unified::EncoderOptions encoder;
        std::string failure;
    };
    // A length that makes no sense is tolerated, and "no error" stands for a call that did not
    // throw. A missing output or frames of the wrong rank must raise an error that names the
    // problem.
    const Case cases[] = {
        {"a negative length", {.reportedLength = -3}, "no error"},
        {"a length beyond the frames", {.reportedLength = 1e12}, "no error"},
        {"a length that is not a number", {.reportedLength = std::nan("")}, "no error"},
        {"frames of another rank", {.rankTwo = true}, "not [1, D, T]"},
        {"no length",
         {.omittedOutputs = {"encoder_length"}},
         "Unified encoder failed to produce output"},
        {"no frames", {.omittedOutputs = {"encoder"}}, "Unified encoder failed to produce output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = recognizer(layout(2, 2), {.encoder = c.encoder});
        // Four frames are exactly the first window of this layout, so the encoder runs and its odd
        // output is reached without a flush.
        manager->appendAudio(monoBuffer(eventAudio(4 * frameSamples, {1})));
        EXPECT_THAT(decodertest::processingFailure([&] { manager->processBufferedAudio(); }),
                    ::testing::HasSubstr(c.failure));
    }
    // Audio that is not a number is decoded without a crash.
    auto manager = recognizer(layout(2, 2));
    manager->appendAudio(monoBuffer(std::vector<float>(9000, std::nanf(""))));
    EXPECT_NO_THROW(manager->finish());
}

TEST_F(StreamingUnifiedTest, TheDecoderAndJointRunOnTheCpuAndTheInt8EncoderNeverOnEveryUnit) {
    struct Case {
        std::string name;
        std::optional<MLModelConfiguration> configuration;
        UnifiedEncoderPrecision precision;
        MLComputeUnits encoderUnits;
    };
    MLModelConfiguration every;
    every.computeUnits = MLComputeUnits::all;
    MLModelConfiguration gpu;
    gpu.computeUnits = MLComputeUnits::cpuAndGPU;
    const Case cases[] = {
        {"int8 given every unit", every, UnifiedEncoderPrecision::int8,
         MLComputeUnits::cpuAndNeuralEngine},
        {"fp16 given every unit", every, UnifiedEncoderPrecision::fp16, MLComputeUnits::all},
        {"int8 given the GPU", gpu, UnifiedEncoderPrecision::int8, MLComputeUnits::cpuAndGPU},
        {"no configuration", std::nullopt, UnifiedEncoderPrecision::int8,
         MLComputeUnits::cpuAndNeuralEngine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder has to exist before the recognizer is built, since it notes the compute
        // units while the models load. Being local to the loop, it starts afresh for each case.
        const testsupport::ModelLoadRecorder loads;
        // The recognizer is dropped at once because loading is all this test needs. The folder
        // also gets the fp16 encoder, whose file name has no precision suffix.
        recognizer(layout(13, 13), {.fp16 = true}, c.configuration, c.precision);
        const std::string encoder =
            c.precision == UnifiedEncoderPrecision::int8
                ? "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc"
                : "parakeet_unified_encoder_streaming_70_13_13.mlmodelc";
        // Only the int8 encoder given every unit is moved to the CPU and Neural Engine; an
        // explicit choice of CPU and GPU is kept, and fp16 keeps every unit.
        EXPECT_EQ(loads.unitsOf(encoder), c.encoderUnits);
        EXPECT_EQ(loads.unitsOf("parakeet_unified_decoder.mlmodelc"), MLComputeUnits::cpuOnly);
        EXPECT_EQ(loads.unitsOf("parakeet_unified_joint_decision_single_step.mlmodelc"),
                  MLComputeUnits::cpuOnly);
    }
    EXPECT_THAT(logged(), ::testing::Contains("Parakeet Unified models loaded (latency 2080ms)."));
}

TEST_F(StreamingUnifiedTest, AnInt8EncoderThatFailsToLoadPointsToTheFp16One) {
    const std::string int8File = "parakeet_unified_encoder_streaming_70_2_2_int8.mlmodelc";
    EXPECT_THROW(recognizer(layout(2, 2), {.damagedEncoder = int8File}), std::exception);
    const auto lines = logged();
    // Must stop the test here, as calling back() on an empty list is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(),
                ::testing::StartsWith(
                    "int8 unified encoder failed to load. On some A-series chips (A16 verified) "
                    "it cannot build an execution plan on any compute unit even from an intact "
                    "download \xE2\x80\x94 retry with encoderPrecision: .fp16 (issue #828). "
                    "Underlying error: "));
    // Without this the int8 hint logged above would still be in the capture and the check on the
    // fp16 failure would find it.
    capture.clear();
    EXPECT_THROW(
        recognizer(
            layout(2, 2),
            {.fp16 = true, .damagedEncoder = "parakeet_unified_encoder_streaming_70_2_2.mlmodelc"},
            std::nullopt, UnifiedEncoderPrecision::fp16),
        std::exception);
    for (const auto& line : logged()) {
        EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("int8 unified encoder")));
    }
}

TEST_F(StreamingUnifiedTest, ALongStreamKeepsAboutOneWindowOfAudio) {
    const auto config = layout(2, 2);
    auto manager = recognizer(config);
    // A minute is 960000 samples, which divides evenly into 300 pieces of 3200, so the subspan
    // below never runs past the end.
    const auto minute = eventAudio(60 * 16000, {100, 400});
    std::int64_t most = 0;
    // The three passes form one stream of three minutes with no reset between them, so the two
    // events per pass give six words, w5 to w10.
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t at = 0; at < minute.size(); at += 3200) {
            manager->appendAudio(monoBuffer(std::span(minute).subspan(at, 3200)));
            manager->processBufferedAudio();
            most = std::max(most, manager->retainedSamples());
        }
    }
    // A window plus the piece just appended bounds what is kept. Memory that grew with the stream
    // would exceed it within the first minute.
    EXPECT_LE(most, config.windowSamples() + 3200);
    EXPECT_EQ(manager->finish(), "w5 w6 w7 w8 w9 w10");
    // Audio for rescoring is kept for vocabulary boosting, which is not configured here.
    EXPECT_EQ(manager->retainedRescoringSamples(), 0);
}

}  // namespace
}  // namespace unifiedtest
