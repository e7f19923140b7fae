// Whole buffers and files through the echo and noise suppressor, its streams, and its model
// loaded through the model hub or from a folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DovetoneHarness.h"
#include "Platform/Audio/AudioFileError.h"
#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneError.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneManager.h"
#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/AudioTestSignals.h"

using namespace dovetonetest;
using platform::concurrency::CancellationError;
using platform::concurrency::Task;
using sonavex::DovetoneChunk;
using sonavex::DovetoneConfig;
using sonavex::DovetoneError;
using sonavex::DovetoneManager;
using sonavex::DovetoneVariant;

namespace {

// Runs whole sample buffers and WAV files through a manager around a scripted model, and checks
// both the samples that come back and the calls the model's log recorded. The first fixture passes
// the model in directly; the second publishes or writes model files and lets the manager find
// them. Concurrent and cancelled calls are held at a gate, so a test knows where the other thread
// is before it acts. Expected call counts follow one rule: a non-empty buffer needs its length
// plus 256 samples of delay, rounded up to whole calls.
const DovetoneConfig realtime{.chunk = DovetoneChunk::realtime16ms};

class DovetoneManagerTest : public ::testing::Test {
  protected:
    std::unique_ptr<DovetoneManager> manager(DovetoneConfig config = {},
                                             DovetoneModelOptions options = {}) {
        // Overwrites whatever call size the caller put in the options, so that model and
        // configuration agree; a test that wants a mismatch has to build its manager itself.
        options.samplesPerCall = sonavex::samplesPerCall(config.chunk);
        return std::make_unique<DovetoneManager>(config, harness.model(std::move(options)));
    }

    DovetoneHarness harness;
};

}  // namespace

// The scripted model gives the microphone back, so any sample lost, shifted or left in the delay
// shows up as a difference from the input.
TEST_F(DovetoneManagerTest, WholeBuffersComeBackSampleForSample) {
    struct Case {
        DovetoneConfig config;
        std::size_t samples;
        std::size_t calls;
    };
    // Calls are (samples + 256) / call size, rounded up: 4096 samples at 4096 per call need 4352 /
    // 4096, so 2, and 1000 at 256 need 1256 / 256, so 5. An empty buffer makes no call at all.
    const std::vector<Case> cases = {
        {{}, 0, 0}, {{}, 100, 1}, {{}, 4096, 2}, {realtime, 1000, 5}, {realtime, 256, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " at " + std::string(toString(c.config.chunk)));
        // A harness for each case keeps its log to that case's calls.
        DovetoneHarness fresh;
        auto options =
            DovetoneModelOptions{.samplesPerCall = sonavex::samplesPerCall(c.config.chunk)};
        DovetoneManager enhancer(c.config, fresh.model(options));
        const auto mic = numbered(c.samples);
        // The offset makes the reference differ from the microphone at every index, so swapped
        // inputs cannot pass.
        const auto reference = numbered(c.samples, 5);

        EXPECT_EQ(enhancer.process(mic, reference), mic);
        EXPECT_EQ(fresh.log->calls().size(), c.calls);
        if (c.samples > 0) {
            const auto first = fresh.log->calls().front();
            EXPECT_EQ(std::vector<float>(first.ref.begin(), first.ref.begin() + 10),
                      numbered(10, 5));
        }
    }
}

// 5000 samples plus the delay take two calls of 4096, so calls 0 and 1 belong to the first buffer
// and 2 and 3 to the second.
TEST_F(DovetoneManagerTest, EachCallRunsOnAFreshStream) {
    auto enhancer = manager();
    const auto mic = numbered(5000);

    const auto first = enhancer->process(mic);
    const auto second = enhancer->process(mic);

    EXPECT_EQ(first, second);
    const auto calls = harness.log->calls();
    ASSERT_EQ(calls.size(), 4u);
    // The count restarts at zero on the second buffer's first call, which shows that no model
    // state came over from the first buffer.
    EXPECT_EQ(calls[2].count, 0);
    // Without a reference the model hears silence from the far end.
    for (const auto& call : calls) {
        EXPECT_THAT(call.ref, ::testing::Each(0.0f));
    }
}

// The error carries both lengths, and the empty log shows that the check comes before the shorter
// input could be padded or any call made.
TEST_F(DovetoneManagerTest, UnequalLengthsFailBeforeAnyModelCall) {
    auto enhancer = manager();
    try {
        enhancer->process(numbered(1000), numbered(999));
        FAIL() << "accepted";
    } catch (const DovetoneError& error) {
        EXPECT_EQ(error.errorCase(), DovetoneError::Case::lengthMismatch);
        EXPECT_EQ(error.micCount(), 1000);
        EXPECT_EQ(error.referenceCount(), 999);
    }
    EXPECT_TRUE(harness.log->calls().empty());
}

// A missing model is reported by error case, both for processing and for handing out a stream. A
// model of the wrong call size still counts as available and is refused only when a stream is
// needed.
TEST_F(DovetoneManagerTest, WithoutAModelOrWithTheWrongOneNothingRuns) {
    // The typed null pointer picks the constructor that takes a model.
    DovetoneManager empty(DovetoneConfig{}, std::shared_ptr<platform::ml::MLModel>{});
    EXPECT_FALSE(empty.isAvailable());
    for (const auto& call : std::vector<std::function<void()>>{[&] { empty.process(numbered(10)); },
                                                               [&] { empty.makeStream(); }}) {
        try {
            call();
            // ADD_FAILURE lets the loop go on to the second call, where FAIL would leave the test.
            ADD_FAILURE() << "ran without a model";
        } catch (const DovetoneError& error) {
            EXPECT_EQ(error.errorCase(), DovetoneError::Case::notInitialized);
        }
    }

    // A 256 ms model behind a 16 ms configuration.
    DovetoneManager mismatched(realtime, harness.model({.samplesPerCall = 4096}));
    EXPECT_TRUE(mismatched.isAvailable());
    EXPECT_THROW(mismatched.process(numbered(10)), DovetoneError);
    EXPECT_THROW(mismatched.makeStream(), DovetoneError);
    EXPECT_TRUE(harness.log->calls().empty());
}

// Two streams share one model, yet each keeps its own states and buffers.
TEST_F(DovetoneManagerTest, StreamsAreHandedOutWithTheConfiguredCallSize) {
    auto enhancer = manager(realtime);
    auto first = enhancer->makeStream();
    auto second = enhancer->makeStream();
    EXPECT_EQ(first->samplesPerCall(), 256);
    EXPECT_EQ(first->stateCount(), 2u);

    first->enhance(numbered(512), numbered(512));
    second->enhance(numbered(256), numbered(256));

    // 512 samples make two calls on the first stream and 256 make one on the second. The third
    // call's count is 0, where shared states would have given 2.
    EXPECT_THAT(harness.log->calls(), ::testing::SizeIs(3));
    EXPECT_EQ(harness.log->calls()[2].count, 0);
}

// Files go through the converter before enhancement: one second of stereo at 44100 Hz becomes
// 16000 samples. The microphone's length then decides how much of the reference is used.
TEST_F(DovetoneManagerTest, FilesAreConvertedAndTheReferenceFitsTheMicrophone) {
    auto enhancer = manager();
    testsupport::TemporaryDirectory folder;
    const auto tone = audiotest::sine(440, 44100, 44100);
    audiotest::writeWAV(folder / "mic.wav", 44100, {tone, tone});
    audiotest::writeWAV(folder / "long.wav", 16000, {numbered(20000, 1)});
    audiotest::writeWAV(folder / "short.wav", 16000, {numbered(100, 1)});
    const auto mic = sonavex::AudioConverter().resampleAudioFile(folder / "mic.wav");
    ASSERT_EQ(mic.size(), 16000u);

    EXPECT_EQ(enhancer->process(folder / "mic.wav", std::nullopt), enhancer->process(mic));

    // The log keeps growing over the whole test, so the calls of each run are found from its size
    // beforehand.
    const auto before = harness.log->calls().size();
    EXPECT_EQ(enhancer->process(folder / "mic.wav", folder / "long.wav").size(), mic.size());
    // The longer reference is cut: the last call sees its samples up to the microphone's end.
    const auto cutCalls = harness.log->calls();
    EXPECT_EQ(cutCalls[before].ref[0], numbered(1, 1)[0]);
    // This is (16000 + 256) / 4096 rounded up, which is 4 calls, so index before + 3 is the last.
    EXPECT_EQ(cutCalls.size() - before, (mic.size() + 256 + 4095) / 4096);
    // The last call starts at sample 3 * 4096 = 12288, so its index 3711 is sample 15999, the
    // microphone's last. Index 3712 would hold sample 16000 of the longer file if it were not cut.
    EXPECT_EQ(cutCalls[before + 3].ref[3711], numbered(16000, 1)[15999]);
    EXPECT_EQ(cutCalls[before + 3].ref[3712], 0.0f);

    const auto shortStart = harness.log->calls().size();
    enhancer->process(folder / "mic.wav", folder / "short.wav");
    const auto padded = harness.log->calls()[shortStart].ref;
    // The 100 reference samples are all used, and silence fills the rest of the call.
    EXPECT_EQ(padded[99], numbered(100, 1)[99]);
    EXPECT_THAT(std::vector<float>(padded.begin() + 100, padded.end()), ::testing::Each(0.0f));

    folder.write("text.wav", "not audio at all");
    EXPECT_THROW(enhancer->process(folder / "text.wav", std::nullopt),
                 platform::audio::AudioFileError);
    EXPECT_THROW(enhancer->process(folder / "mic.wav", folder / "missing.wav"),
                 platform::audio::AudioFileError);
}

// The second arrival is awaited while the gate is still closed, so the test passes only if both
// calls can be at the model together. A manager that held a lock across a prediction would fail
// here.
TEST_F(DovetoneManagerTest, OtherCallsGoOnWhileOneWaitsForTheModel) {
    const auto gate = std::make_shared<testsupport::PredictionGate>();
    auto enhancer = manager({}, {.gate = gate});
    Task<std::vector<float>> first([&] { return enhancer->process(numbered(100)); });
    ASSERT_TRUE(gate->waitForArrivals(1));

    EXPECT_TRUE(enhancer->isAvailable());
    Task<std::vector<float>> second([&] { return enhancer->process(numbered(200)); });
    ASSERT_TRUE(gate->waitForArrivals(2));
    gate->open();

    EXPECT_EQ(first.value(), numbered(100));
    EXPECT_EQ(second.value(), numbered(200));
}

// Uncancelled, 2000 samples would take 9 calls of 256.
TEST_F(DovetoneManagerTest, CancellingTheCallerStopsAtTheNextModelCall) {
    const auto gate = std::make_shared<testsupport::PredictionGate>();
    auto enhancer = manager(realtime, {.gate = gate});
    Task<std::vector<float>> running([&] { return enhancer->process(numbered(2000)); });
    ASSERT_TRUE(gate->waitForArrivals(1));

    // The cancellation has to be set before the gate opens; otherwise the task could run on to
    // further calls or finish.
    running.cancel();
    gate->open();

    EXPECT_THROW(running.value(), CancellationError);
    EXPECT_EQ(harness.log->calls().size(), 1u);
}

namespace {

class DovetoneLoadingTest : public sonavex::tests::ModelHubFixture {
  protected:
    // Publishes the configuration's model file, a scripted model of its call size.
    void publish(const DovetoneConfig& config) {
        // The name links the registered model to the published file and differs by chunk, so two
        // configurations published in one test do not replace each other's model.
        const std::string name = "scripted-dovetone-" + std::string(toString(config.chunk));
        platform::ml::registerProgrammaticModel(
            name, scriptedDovetoneModel({.samplesPerCall = sonavex::samplesPerCall(config.chunk)}));
        publishModel(sonavex::Repo::doveTone,
                     sonavex::ModelNames::DoveTone::modelFile(config.variant, config.chunk), name);
    }
};

}  // namespace

// Both models are on offer, so the absent default file shows that the manager fetched only what
// its configuration names.
TEST_F(DovetoneLoadingTest, TheConfiguredModelAloneIsDownloadedAndLoaded) {
    const DovetoneConfig small{.variant = DovetoneVariant::v12,
                               .chunk = DovetoneChunk::realtime16ms};
    publish({});
    publish(small);

    DovetoneManager enhancer(small);

    EXPECT_TRUE(enhancer.isAvailable());
    EXPECT_EQ(enhancer.process(numbered(700)), numbered(700));
    EXPECT_TRUE(std::filesystem::exists(cacheFolder(sonavex::Repo::doveTone) /
                                        "dovetone-v1.2-1.3M-16ms.mlmodelc"));
    EXPECT_FALSE(std::filesystem::exists(cacheFolder(sonavex::Repo::doveTone) /
                                         "dovetone-v1.3-4.8M-256ms.mlmodelc"));
    const auto lines = capture.messages("DovetoneManager");
    EXPECT_THAT(lines, ::testing::Contains("DoveTone v1.2/16ms loaded in 0.00s"));
}

// With a folder given, the model is looked up there under the configuration's file name and the
// hub gets no request.
TEST_F(DovetoneLoadingTest, AModelFolderIsLoadedOrNamedInTheError) {
    platform::ml::registerProgrammaticModel("local-dovetone", scriptedDovetoneModel());
    const auto folder = home / "local";
    platform::ml::writeProgrammaticModelFolder(folder / "dovetone-v1.3-4.8M-256ms.mlmodelc",
                                               "local-dovetone");

    DovetoneManager enhancer(DovetoneConfig{}, folder);
    EXPECT_EQ(enhancer.process(numbered(50)), numbered(50));
    EXPECT_TRUE(hub.requests().empty());

    // The folder exists but holds only the v1.3 file. The error must name the full path it looked
    // for; the reason after the last colon is left open.
    const auto missing = folder / "dovetone-v1.2-1.3M-256ms.mlmodelc";
    try {
        DovetoneManager absent(DovetoneConfig{.variant = DovetoneVariant::v12}, folder);
        FAIL() << "loaded a missing model";
    } catch (const DovetoneError& error) {
        EXPECT_EQ(error.errorCase(), DovetoneError::Case::modelLoadingFailed);
        EXPECT_THAT(error.what(), ::testing::StartsWith(
                                      "Failed to load DoveTone model: " + missing.string() + ": "));
    }
}
