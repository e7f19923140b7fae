// The voice-activity detector's model calls: what the model is given for each chunk, what is
// read back from it, whole signals, the entry conversions and the errors on the way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/Failures.h"
#include "VadHarness.h"

using namespace vadtest;
using sonavex::VadError;
using ::testing::Each;
using ::testing::ElementsAreArray;

namespace {

std::vector<float> constant(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

// The first vector is taken by value, so the caller's own vector stays as it was and only the copy
// grows.
std::vector<float> concatenated(std::vector<float> first, const std::vector<float>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

using testsupport::messageOf;

// GoogleTest builds a new fixture for each test, so the harness's call log starts empty and a test
// may count its calls from 0. Within a test the log keeps growing, which is why later checks read
// the last call or remember the log's size first.
class VadManagerTest : public ::testing::Test {
  protected:
    // Counts only an error from the VadManager category whose text is exactly the given one; a
    // warning with the same words or a longer message does not match.
    bool loggedError(const std::string& text) const {
        for (const auto& entry : capture.entries()) {
            if (entry.category == "VadManager" && entry.message == text &&
                entry.type == platform::log::LogType::error) {
                return true;
            }
        }
        return false;
    }

    VadHarness harness;
    platform::log::ScopedLogCapture capture;
};

}  // namespace

// The manager fits a chunk to length before it calls the model. ramp(100, 1) counts from 1 to 100,
// so its 100 samples are followed by 3996 copies of 100. An empty chunk has no last sample to
// repeat and is filled with zeros.
TEST_F(VadManagerTest, EachChunkIsBroughtToFourThousandNinetySixSamples) {
    struct Case {
        const char* name;
        std::vector<float> chunk;
        std::vector<float> seen;
    };
    // A ramp gives every position its own value, so a chunk cut at the wrong end or shifted by a
    // sample would not compare equal.
    const auto full = ramp(4096, 1);
    const auto longer = ramp(5000, 1);
    const std::vector<Case> cases = {
        {"exactly 4096", full, full},
        {"longer chunks keep their first 4096", longer,
         std::vector<float>(longer.begin(), longer.begin() + 4096)},
        {"one sample is repeated", {7.5f}, constant(4096, 7.5f)},
        {"shorter chunks repeat their last sample", ramp(100, 1),
         concatenated(ramp(100, 1), constant(3996, 100))},
        {"an empty chunk is zeros", {}, constant(4096, 0)},
    };
    auto manager = harness.manager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log still holds the calls of earlier cases. Expecting exactly one more also makes
        // sure that the last call is the one this case made.
        const auto before = harness.log->calls().size();

        const auto result = manager->processChunk(c.chunk);

        const auto calls = harness.log->calls();
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back().chunk, c.seen);
        // The context of the next chunk: the end of the chunk as the model saw it.
        EXPECT_EQ(result.outputState.context, std::vector<float>(c.seen.end() - 64, c.seen.end()));
    }
}

// One manager serves the whole test, because the later checks depend on what an earlier call left
// in its inputs. The state is given at full length first, then too long, too short and empty.
TEST_F(VadManagerTest, TheStateGoesInWithinTheModelsLengthsAndComesBackFromItsOutputs) {
    auto manager = harness.manager();
    // The ramps start far apart, so two inputs given to the model in each other's place would
    // show.
    const VadState full{
        .hiddenState = ramp(128, 1000), .cellState = ramp(128, 2000), .context = ramp(64, 3000)};

    const auto result = manager->processChunk(ramp(4096), full);

    auto call = harness.log->calls().back();
    EXPECT_EQ(call.hiddenState, full.hiddenState);
    EXPECT_EQ(call.cellState, full.cellState);
    EXPECT_EQ(call.context, full.context);
    // The scripted model adds 1 to the hidden state and 2 to the cell state.
    auto expectedHidden = full.hiddenState;
    // Only the first element changes, here from 1000 to 1001 and in the cell state from 2000 to
    // 2002; the other 127 must come back as they went in.
    expectedHidden[0] += 1;
    auto expectedCell = full.cellState;
    expectedCell[0] += 2;
    EXPECT_EQ(result.outputState.hiddenState, expectedHidden);
    EXPECT_EQ(result.outputState.cellState, expectedCell);

    // Other lengths: longer ones are cut, shorter ones leave zeros where the previous call's
    // values stood in the pooled inputs.
    const VadState odd{.hiddenState = ramp(200, 1), .cellState = ramp(10, 1), .context = {5, 6}};
    manager->processChunk(ramp(4096), odd);
    call = harness.log->calls().back();
    EXPECT_EQ(call.hiddenState, ramp(128, 1));
    // The 10 given values and 118 zeros make 128. If the input were not cleared, positions 10 to
    // 127 would still hold values of the full state from the call before.
    EXPECT_EQ(call.cellState, concatenated(ramp(10, 1), constant(118, 0)));
    EXPECT_EQ(call.context, concatenated({5, 6}, constant(62, 0)));

    const VadState empty{.hiddenState = {}, .cellState = {}, .context = ramp(100, 1)};
    manager->processChunk(ramp(4096), empty);
    call = harness.log->calls().back();
    EXPECT_THAT(call.hiddenState, Each(0.0f));
    EXPECT_THAT(call.cellState, Each(0.0f));
    // A context that is too long keeps its first 64 values, 1 to 64, even though the context
    // returned for a chunk is the chunk's end.
    EXPECT_EQ(call.context, ramp(64, 1));

    // No state is the zero state.
    const auto withoutState = manager->processChunk(ramp(4096));
    const auto withZeros = manager->processChunk(ramp(4096), VadState::initial());
    const auto calls = harness.log->calls();
    // The second call from the end is the one without a state. The call before it had 1 to 64 as
    // its context, so zeros here show that leaving the state out does not reuse those values.
    EXPECT_THAT(calls[calls.size() - 2].hiddenState, Each(0.0f));
    EXPECT_THAT(calls[calls.size() - 2].context, Each(0.0f));
    EXPECT_EQ(withoutState.outputState, withZeros.outputState);
}

// The threshold itself counts as active: 0.85 at 0.85 is voice, the next float below it is not. A
// probability that is not a number fails the comparison and so counts as no voice.
TEST_F(VadManagerTest, AChunkIsVoiceActiveAtTheThreshold) {
    struct Case {
        float probability;
        float threshold;
        bool active;
    };
    const std::vector<Case> cases = {
        {0.85f, 0.85f, true}, {std::nextafter(0.85f, 0.0f), 0.85f, false},
        {1.0f, 0.85f, true},  {std::numeric_limits<float>::quiet_NaN(), 0.85f, false},
        {0.5f, 0.5f, true},   {0.49f, 0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.probability) + " at " + std::to_string(c.threshold));
        // The script refers to the case instead of copying it, so this manager must not be used
        // after its pass of the loop.
        auto manager = harness.manager({.script = [&](const VadQuery&) { return c.probability; }},
                                       {.defaultThreshold = c.threshold});
        const auto result = manager->processChunk(ramp(4096));
        EXPECT_EQ(result.isVoiceActive, c.active);
        // A value that is not a number is unequal even to itself, so EXPECT_EQ would fail although
        // it came through unchanged.
        if (!std::isnan(c.probability)) {
            EXPECT_EQ(result.probability, c.probability);
        }
    }
}

// The 4097 samples make two chunks: 1 to 4096, and the lone 4097 repeated to full length. The
// second call must receive exactly the state that the first one returned, which is checked against
// the log.
TEST_F(VadManagerTest, WholeSignalsCarryTheStateFromZerosChunkByChunk) {
    auto manager = harness.manager({.script = probabilitiesByChunk({0.1f, 0.9f, 0.3f})});

    // No samples means no chunks, so the model is not called. This differs from processChunk,
    // which fills an empty chunk with zeros and does call it.
    EXPECT_TRUE(manager->processAudioSamples({}).empty());
    EXPECT_TRUE(harness.log->calls().empty());

    const auto samples = ramp(4097, 1);
    const auto results = manager->process(samples);

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].probability, 0.1f);
    EXPECT_EQ(results[1].probability, 0.9f);
    EXPECT_TRUE(results[1].isVoiceActive);
    const auto calls = harness.log->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].chunk, constant(4096, 4097));
    EXPECT_EQ(calls[1].hiddenState, results[0].outputState.hiddenState);
    EXPECT_EQ(calls[1].cellState, results[0].outputState.cellState);
    // These are the last 64 samples of the first chunk, 4033 to 4096.
    EXPECT_EQ(calls[1].context, ramp(64, 4033));
    // Each scripted call adds 1 to the hidden state and 2 to the cell state, so two calls from
    // zero leave 2 and 4. A state reset between the chunks would leave 1 and 2.
    EXPECT_EQ(results[1].outputState.hiddenState[0], 2.0f);
    EXPECT_EQ(results[1].outputState.cellState[0], 4.0f);

    // Every call starts again from zeros.
    const auto again = manager->processAudioSamples(samples);
    EXPECT_EQ(again[0].probability, 0.1f);
    // Index 2 is the first call of the second pass; a state carried over from the first pass would
    // put 2 here.
    EXPECT_EQ(harness.log->calls()[2].hiddenState[0], 0.0f);
}

TEST_F(VadManagerTest, NonFiniteSamplesReachTheModelUnchanged) {
    auto manager = harness.manager({.script = [](const VadQuery&) { return 0.5f; }});
    const float infinity = std::numeric_limits<float>::infinity();
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // The finite sample stands last because a short chunk repeats its last sample, so position
    // 4095 must read 0.25.
    std::vector<float> samples = {infinity, -infinity, notANumber, 0.25f};

    manager->processChunk(samples);

    const auto chunk = harness.log->calls().back().chunk;
    EXPECT_EQ(chunk[0], infinity);
    EXPECT_EQ(chunk[1], -infinity);
    // Infinities can be compared directly, but a value that is not a number has to be tested with
    // isnan.
    EXPECT_TRUE(std::isnan(chunk[2]));
    EXPECT_EQ(chunk[4095], 0.25f);
}

// An exception from inside the model call comes out as a VadError that keeps the original text
// behind a fixed prefix. The caller gets no results for the chunks that did go through, since the
// exception takes the place of the return value.
TEST_F(VadManagerTest, TheFirstFailureEndsAWholeSignalWithNoResults) {
    auto manager = harness.manager({.script = [](const VadQuery& query) -> float {
        if (query.chunk == 2) {
            throw std::runtime_error("the chip went away");
        }
        return 0.9f;
    }});

    try {
        manager->processAudioSamples(ramp(4096 * 4));
        // FAIL records a failure and returns from the test; by default it throws nothing, so the
        // catch below does not see it.
        FAIL() << "no error";
    } catch (const VadError& error) {
        EXPECT_EQ(error.errorCase(), VadError::Case::modelProcessingFailed);
        EXPECT_THAT(error.what(), ::testing::StartsWith("Model processing failed: "));
        EXPECT_THAT(error.what(), ::testing::HasSubstr("the chip went away"));
    }
    // The signal has four chunks but only two calls are logged, so nothing was tried after the
    // failure.
    EXPECT_EQ(harness.log->calls().size(), 2u);
    // The manager stays usable.
    EXPECT_EQ(manager->processChunk(ramp(4096)).probability, 0.9f);
}

// A manager without a model can be built and asked whether it is available; the error comes only
// when a chunk needs the model.
TEST_F(VadManagerTest, AManagerWithoutAModelIsNotInitialized) {
    VadManager manager(VadConfig{}, noModel);

    EXPECT_FALSE(manager.isAvailable());
    try {
        manager.processChunk(ramp(4096));
        FAIL() << "no error";
    } catch (const VadError& error) {
        EXPECT_EQ(error.errorCase(), VadError::Case::notInitialized);
        EXPECT_STREQ(error.what(), "VAD system not initialized");
    }
    // An empty signal has no chunk to process, so the missing model does not matter.
    EXPECT_TRUE(manager.processAudioSamples({}).empty());
    EXPECT_EQ(messageOf<std::exception>([&] { manager.process(ramp(10)); }),
              "VAD system not initialized");
    EXPECT_TRUE(harness.manager()->isAvailable());
    EXPECT_EQ(VadError::modelLoadingFailed().what(), std::string("Failed to load VAD model"));
}

// Letter case is ignored, and a name may carry text before or after the candidate, as
// model/NEW_CELL_STATE:0 does. Results are floats whatever the output type: 0.75 is exact in
// float16 and float64, while the int32 case uses 1 because an integer cannot hold 0.75.
TEST_F(VadManagerTest, OutputsAreFoundByNameAndReadAsValuesWhateverTheirType) {
    struct Case {
        const char* name;
        VadModelOptions options;
        float probability;
    };
    const auto script = [](float probability) {
        return [probability](const VadQuery&) { return probability; };
    };
    // In the last case the outputs hold 3 and 2 * 128 = 256 values, of which the first 1 and the
    // first 128 are read and the rest ignored.
    const std::vector<Case> cases = {
        {"other letter case with suffixes",
         {.script = script(0.75f),
          .probabilityName = "VAD_OUTPUT0",
          .hiddenStateName = "New_Hidden_State_1",
          .cellStateName = "model/NEW_CELL_STATE:0"},
         0.75f},
        {"float16", {.script = script(0.75f), .outputType = MLMultiArrayDataType::float16}, 0.75f},
        {"float64", {.script = script(0.75f), .outputType = MLMultiArrayDataType::float64}, 0.75f},
        {"int32", {.script = script(1.0f), .outputType = MLMultiArrayDataType::int32}, 1.0f},
        {"longer outputs",
         {.script = script(0.5f), .probabilityShape = {1, 3}, .stateShape = {2, 128}},
         0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = harness.manager(c.options);
        auto result = manager->processChunk(ramp(4096));
        EXPECT_EQ(result.probability, c.probability);
        // Feeding the returned state back in checks both directions. The hidden state goes 0, 1, 2
        // and the cell state 0, 2, 4 only if the outputs were read as values and passed on as
        // inputs.
        result = manager->processChunk(ramp(4096), result.outputState);
        EXPECT_EQ(result.outputState.hiddenState[0], 2.0f);
        EXPECT_EQ(result.outputState.cellState[0], 4.0f);
        EXPECT_EQ(result.outputState.hiddenState.size(), 128u);
    }
}

// Matching works one way: the output's name must contain the candidate, so vad_out is not found
// for vad_output. An output that is found must also hold enough values, 1 for the probability and
// 128 for a state; 127 is refused, not filled up with a zero.
TEST_F(VadManagerTest, MissingOrShortOutputsFailNamingTheOutput) {
    struct Case {
        const char* name;
        VadModelOptions options;
        std::string message;
        // For a missing output the log line is worded differently from the error. When this is
        // empty, the log is expected to carry the error's message itself.
        std::string logLine;
    };
    const std::vector<Case> cases = {
        {"no probability",
         {.probabilityName = std::nullopt},
         "No VAD output",
         "No vad output found"},
        {"no hidden state",
         {.hiddenStateName = std::nullopt},
         "No new hidden state output",
         "No new hidden state output found"},
        {"no cell state",
         {.cellStateName = std::nullopt},
         "No new cell state output",
         "No new cell state output found"},
        {"a name that contains no candidate",
         {.probabilityName = "vad_out"},
         "No VAD output",
         "No vad output found"},
        {"no probability element",
         {.probabilityShape = {1, 0}},
         "Output vad_output holds 0 values, fewer than the 1 read",
         ""},
        {"states under 128 values",
         {.stateShape = {1, 127}},
         "Output new_hidden_state holds 127 values, fewer than the 128 read",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = harness.manager(c.options);
        try {
            manager->processChunk(ramp(4096));
            FAIL() << "no error";
        } catch (const VadError& error) {
            EXPECT_EQ(error.errorCase(), VadError::Case::modelProcessingFailed);
            // message() gives the bare reason, while what() puts the prefix of the error case
            // before it.
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(std::string(error.what()), "Model processing failed: " + c.message);
        }
        EXPECT_TRUE(loggedError(c.logLine.empty() ? c.message : c.logLine));
    }
}

TEST_F(VadManagerTest, ProcessingTimeRunsOnThePlatformClock) {
    const auto clock = std::make_shared<platform::time::ManualClock>();
    // The clock is shared by the whole process. The one in use is kept and put back before the
    // check, so later tests do not run on the manual clock.
    const auto previous = platform::time::setCurrentClock(clock);
    // The manual clock moves only when it is advanced, which happens here during the prediction,
    // so the measured time is 25 ms, or 0.025 in seconds.
    auto manager = harness.manager(
        {.onPrediction = [clock] { clock->advance(std::chrono::milliseconds(25)); }});

    const auto result = manager->processChunk(ramp(4096));

    platform::time::setCurrentClock(previous);
    EXPECT_DOUBLE_EQ(result.processingTime, 0.025);
}

TEST_F(VadManagerTest, BuffersAndFilesAreConvertedToSixteenKilohertzMono) {
    auto manager = harness.manager({.script = [](const VadQuery&) { return 0.5f; }});
    const auto samples = ramp(5000, 1);

    // Already the target format: the samples as they are.
    const auto sameFormat = manager->process(audiotest::floatBuffer(16000, {samples}));
    // The 5000 samples make one full chunk and one of 904.
    ASSERT_EQ(sameFormat.size(), 2u);
    EXPECT_EQ(harness.log->calls()[0].chunk,
              std::vector<float>(samples.begin(), samples.begin() + 4096));

    // 48 kHz stereo: a third as many samples of the first channel.
    const auto tone = audiotest::sine(440, 48000, 48000 * 3);
    const auto converted =
        manager->process(audiotest::floatBuffer(48000, {tone, constant(tone.size(), 0)}));
    // Three seconds are 144000 frames at 48 kHz and 48000 at 16 kHz. Adding 4095 before the
    // division rounds it up, so 48000 / 4096 = 11.7 becomes 12 chunks.
    EXPECT_EQ(converted.size(), (16000u * 3 + 4095) / 4096);

    testsupport::TemporaryDirectory folder;
    const auto file = folder / "stereo.wav";
    audiotest::writeWAV(file, 44100, {tone, tone});
    // The converter's own output is the reference: the test checks that process uses the same
    // conversion for a file, not the quality of that conversion.
    const auto expected = sonavex::AudioConverter().resampleAudioFile(file);
    // The calls for the two buffers are already in the log, so its size now is the index of the
    // file's first call.
    const auto before = harness.log->calls().size();
    const auto fromFile = manager->process(file);
    EXPECT_EQ(fromFile.size(), (expected.size() + 4095) / 4096);
    EXPECT_EQ(harness.log->calls()[before].chunk,
              std::vector<float>(expected.begin(), expected.begin() + 4096));
}

// The manager passes the converter's error on as it is, with the same type and text, instead of
// wrapping it in a VadError.
TEST_F(VadManagerTest, FilesThatAreNotAudioFailWithTheConvertersError) {
    auto manager = harness.manager();
    testsupport::TemporaryDirectory folder;
    const auto whole = folder / "whole.wav";
    audiotest::writeWAV(whole, 16000, {ramp(1000)});
    const auto bytes = audiotest::readBytes(whole);
    // The truncated file stops after 30 bytes, inside the header, which takes 44 bytes in a plain
    // WAV file, so it reaches no samples.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"empty.wav", ""},
        {"truncated.wav", std::string(reinterpret_cast<const char*>(bytes.data()), 30)},
        {"text.wav", "these are not the samples you are looking for"},
        {"missing.wav", {}},
    };
    for (const auto& [name, contents] : files) {
        SCOPED_TRACE(name);
        const auto file = folder / name;
        // This file is left unwritten so that opening it fails.
        if (std::string(name) != "missing.wav") {
            folder.write(name, contents);
        }
        const auto expected =
            messageOf<std::exception>([&] { sonavex::AudioConverter().resampleAudioFile(file); });
        // Guards the comparison below, since two empty texts would match without proving anything.
        ASSERT_FALSE(expected.empty());
        EXPECT_THROW(manager->process(file), platform::audio::AudioFileError);
        EXPECT_EQ(messageOf<std::exception>([&] { manager->process(file); }), expected);
    }
    // Each file fails during conversion, before there is a chunk to give to the model.
    EXPECT_TRUE(harness.log->calls().empty());
}
