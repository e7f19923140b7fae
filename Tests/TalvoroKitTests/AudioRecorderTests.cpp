// The recorder on the simulated sound system and the test clock: warm reuse, generations,
// device changes, the watchdog, failures and the sample readers.

#include "TalvoroKit/AudioRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Desktop/AudioCapture/SimulatedAudioCapture.h"
#include "Platform/Errors/Error.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"

namespace platform::audiocapture {

void PrintTo(const SimulatedAudioCapture::PropertyWrite& write, std::ostream* stream) {
    *stream << (write.property == SimulatedAudioCapture::Property::processInputMute
                    ? "processInputMute"
                    : "sleepingAllowed")
            << "=" << write.value << (write.succeeded ? "" : " (failed)");
}

}  // namespace platform::audiocapture

namespace talvoro::kit {
namespace {

using namespace std::chrono_literals;
using platform::audio::AudioFormat;
using platform::audio::CommonFormat;
using platform::audio::PCMBuffer;
using platform::audiocapture::DeviceFormat;
using platform::audiocapture::SimulatedAudioCapture;
using platform::audiocapture::TransportKind;
using Property = SimulatedAudioCapture::Property;
using Write = SimulatedAudioCapture::PropertyWrite;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// A device that delivers the recorder's own format, so that samples arrive unchanged.
SimulatedAudioCapture::Device plainDevice(platform::audiocapture::DeviceID id = 1,
                                          TransportKind transport = TransportKind::builtIn) {
    return {id, DeviceFormat{16000, 1}, transport};
}

class AudioRecorderTest : public ::testing::Test {
  protected:
    explicit AudioRecorderTest(SimulatedAudioCapture::Device device = plainDevice())
        : capture(std::make_shared<SimulatedAudioCapture>(device)) {}

    void SetUp() override {
        platform::time::setCurrentClock(clock);
        recorder = std::make_unique<AudioRecorder>(capture, mainQueue);
        recorder->onLive = [this](const AudioRecorder::LiveInfo& info) { lives.push_back(info); };
        recorder->onFailure = [this](std::int64_t generation, std::exception_ptr error) {
            failures.push_back({generation, error});
        };
    }
    void TearDown() override {
        capture->releaseStarts();
        recorder.reset();
        platform::time::setCurrentClock(nullptr);
    }

    // Lets the recorder's queue finish its work, then runs what it posted to the main thread.
    void settle() {
        ASSERT_TRUE(recorder->drainQueue());
        mainQueue->runUntilIdle();
    }
    // Moves time on in steps of a second, letting the queue's timers fire on the way, and
    // delivering a buffer each second unless the device is meant to stall.
    void pass(std::chrono::seconds duration, bool delivering = true, float value = 0) {
        for (auto second = 0s; second < duration; second += 1s) {
            clock->advance(1s);
            if (delivering) {
                deliver(value);
            }
            settle();
        }
    }

    // One tap period of the default device's format, every channel at `value`.
    std::size_t deliver(float value, int count = 1) {
        std::size_t delivered = 0;
        for (int i = 0; i < count; ++i) {
            delivered += capture->deliver(buffer(value));
        }
        return delivered;
    }
    PCMBuffer buffer(float value) const {
        const auto format = AudioFormat::make(CommonFormat::float32, rate, channels, false).value();
        auto result = PCMBuffer::make(format, 1024).value();
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            std::fill_n(result.floatChannelData(channel), 1024, value);
        }
        result.setFrameLength(1024);
        return result;
    }

    std::vector<std::string> messages() const { return logs.messages("recorder"); }
    std::vector<Write> writesSinceCleared() const { return capture->propertyWrites(); }

    struct Failure {
        std::int64_t generation;
        std::exception_ptr error;
    };

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::log::ScopedLogCapture logs;
    double rate = 16000;
    std::uint32_t channels = 1;
    const std::shared_ptr<SimulatedAudioCapture> capture;
    const std::shared_ptr<platform::concurrency::MainQueue> mainQueue =
        std::make_shared<platform::concurrency::MainQueue>();
    std::vector<AudioRecorder::LiveInfo> lives;
    std::vector<Failure> failures;
    std::unique_ptr<AudioRecorder> recorder;
};

bool allEqual(const std::vector<float>& samples, float value) {
    return std::all_of(samples.begin(), samples.end(), [value](float s) { return s == value; });
}

// --- Starting and stopping ---

TEST_F(AudioRecorderTest, StopWithoutStartHandsOverNothingAndTouchesNothing) {
    const auto recording = recorder->stop();
    EXPECT_THAT(recording.samples, IsEmpty());
    EXPECT_FALSE(recording.interrupted);
    settle();
    EXPECT_THAT(capture->propertyWrites(), IsEmpty());
    EXPECT_EQ(capture->startAttempts(), 0u);
}

TEST_F(AudioRecorderTest, ACaptureStartsTheInputAndReleasesItWhenNotKeptWarm) {
    std::vector<float> levels;
    recorder->onLevel = [&levels](float level) { levels.push_back(level); };
    EXPECT_EQ(recorder->start(), 1);
    EXPECT_TRUE(recorder->isRecording());
    settle();
    EXPECT_EQ(capture->runningEngineCount(), 1u);
    EXPECT_THAT(capture->propertyWrites(),
                ElementsAre(Write{Property::sleepingAllowed, false, true},
                            Write{Property::processInputMute, false, true}));
    EXPECT_FALSE(capture->isSleepingAllowed());

    clock->advance(250ms);
    EXPECT_EQ(deliver(0.25f, 3), 3u);
    EXPECT_EQ(recorder->capturedSampleCount(), 3 * 1024);
    mainQueue->runUntilIdle();
    ASSERT_EQ(lives.size(), 1u);
    EXPECT_EQ(lives[0], (AudioRecorder::LiveInfo{1, false, 0.0, 0.25}));
    EXPECT_THAT(levels, ElementsAre(0.25f, 0.25f, 0.25f));

    capture->clearPropertyWrites();
    const auto recording = recorder->stop();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recording.samples.size(), 3u * 1024);
    EXPECT_TRUE(allEqual(recording.samples, 0.25f));
    EXPECT_FALSE(recording.interrupted);
    EXPECT_EQ(recorder->capturedSampleCount(), 0);
    settle();
    EXPECT_EQ(capture->runningEngineCount(), 0u);
    EXPECT_THAT(messages(), Contains("Microphone released"));
    // Released: sleeping allowed after the recording, then the shutdown's writes.
    EXPECT_THAT(capture->propertyWrites(),
                ElementsAre(Write{Property::sleepingAllowed, true, true},
                            Write{Property::processInputMute, false, true},
                            Write{Property::sleepingAllowed, false, true}));
    EXPECT_EQ(lives.size(), 1u);
}

TEST_F(AudioRecorderTest, StartingTwiceKeepsTheGenerationAndRestartsNothing) {
    const auto first = recorder->start();
    settle();
    const auto writes = capture->propertyWrites();
    EXPECT_EQ(recorder->start(), first);
    settle();
    EXPECT_EQ(capture->startAttempts(), 1u);
    EXPECT_EQ(capture->propertyWrites(), writes);
    deliver(0.5f);
    recorder->stop();
    EXPECT_EQ(recorder->start(), first + 1);
}

TEST_F(AudioRecorderTest, AWarmInputIsLiveAfterOneMuteWrite) {
    recorder->setKeepWarm(true);
    settle();
    EXPECT_THAT(messages(), Contains("Microphone ready (running, muted)"));
    EXPECT_EQ(capture->runningEngineCount(), 1u);
    EXPECT_TRUE(capture->isProcessInputMuted());
    // A warm input idles with sleep allowed.
    EXPECT_TRUE(capture->isSleepingAllowed());
    // What a warm input hears is dropped.
    EXPECT_EQ(deliver(0.5f, 2), 2u);
    EXPECT_EQ(recorder->capturedSampleCount(), 0);

    capture->clearPropertyWrites();
    recorder->start();
    settle();
    EXPECT_THAT(capture->propertyWrites(),
                ElementsAre(Write{Property::sleepingAllowed, false, true},
                            Write{Property::processInputMute, false, true}));
    EXPECT_EQ(capture->startAttempts(), 1u);
    deliver(0.5f);
    mainQueue->runUntilIdle();
    ASSERT_EQ(lives.size(), 1u);
    EXPECT_TRUE(lives[0].warm);

    capture->clearPropertyWrites();
    EXPECT_EQ(recorder->stop().samples.size(), 1024u);
    settle();
    // Back to warm: muted again, still running.
    EXPECT_THAT(capture->propertyWrites(),
                ElementsAre(Write{Property::sleepingAllowed, true, true},
                            Write{Property::processInputMute, true, true}));
    EXPECT_EQ(capture->runningEngineCount(), 1u);
    EXPECT_TRUE(capture->isProcessInputMuted());

    recorder->setKeepWarm(false);
    settle();
    EXPECT_EQ(capture->runningEngineCount(), 0u);
    EXPECT_FALSE(capture->isProcessInputMuted());
}

TEST_F(AudioRecorderTest, AWarmInputThatCannotBeUnmutedIsStartedAfresh) {
    recorder->setKeepWarm(true);
    settle();
    capture->setMuteWritesFail(true);
    recorder->start();
    settle();
    EXPECT_THAT(messages(), Contains("Couldn't unmute the warm input; starting it afresh"));
    EXPECT_THAT(messages(),
                Contains("Couldn't clear the input mute; this recording may be silent"));
    EXPECT_EQ(capture->startAttempts(), 2u);
    // The device was muted when the writes began to fail: the recording hears silence, but
    // it runs, on an input started afresh.
    deliver(0.5f);
    mainQueue->runUntilIdle();
    ASSERT_EQ(lives.size(), 1u);
    EXPECT_FALSE(lives[0].warm);
    EXPECT_EQ(recorder->capturedSampleCount(), 1024);
}

TEST_F(AudioRecorderTest, ABlockingDeviceStartStillLetsStartReturn) {
    capture->holdStarts();
    EXPECT_EQ(recorder->start(), 1);
    ASSERT_TRUE(capture->waitForHeldStart());
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->capturedSampleCount(), 0);
    EXPECT_THAT(recorder->samples(0), IsEmpty());
    capture->releaseStarts();
    settle();
    deliver(0.5f);
    EXPECT_EQ(recorder->capturedSampleCount(), 1024);
}

// --- Generations ---

class AudioRecorderResamplingTest : public AudioRecorderTest {
  protected:
    AudioRecorderResamplingTest()
        : AudioRecorderTest({1, DeviceFormat{48000, 2}, TransportKind::builtIn}) {
        rate = 48000;
        channels = 2;
    }
};

TEST_F(AudioRecorderResamplingTest, AStereoDeviceIsMixedAndResampledTo16kHz) {
    recorder->start();
    settle();
    deliver(0.3f, 30);
    const auto recording = recorder->stop();
    // 30 periods of 1,024 frames at 48 kHz are 10,240 samples at 16 kHz, less the filter's
    // delay, which the next periods would have brought out.
    EXPECT_GT(recording.samples.size(), 9000u);
    EXPECT_LE(recording.samples.size(), 10240u);
    const std::vector<float> settled(recording.samples.end() - 2000, recording.samples.end());
    for (const float sample : settled) {
        ASSERT_NEAR(sample, 0.3f, 1e-3f);
    }
}

TEST_F(AudioRecorderResamplingTest, NoAudioOfOneRecordingReachesTheNext) {
    recorder->setKeepWarm(true);
    settle();
    recorder->start();
    settle();
    deliver(0.5f, 10);
    capture->clearPropertyWrites();
    const auto first = recorder->stop();
    // Heard between the recordings: nobody's.
    deliver(0.7f, 3);
    const auto second = recorder->start();
    EXPECT_EQ(second, 2);
    settle();
    deliver(-0.5f, 10);
    // Whichever ran first, the first recording's deferred reconcile or the second's start,
    // the second recording hears.
    EXPECT_FALSE(capture->isProcessInputMuted());
    const auto recording = recorder->stop();

    ASSERT_FALSE(first.samples.empty());
    EXPECT_NEAR(first.samples.back(), 0.5f, 1e-3f);
    ASSERT_FALSE(recording.samples.empty());
    // The converter's history of the first recording would ring into the second as positive
    // samples; only the second's own (negative) audio may be there.
    EXPECT_LT(*std::max_element(recording.samples.begin(), recording.samples.end()), 0.05f);
    EXPECT_NEAR(recording.samples.back(), -0.5f, 1e-3f);
}

TEST_F(AudioRecorderTest, TheDeferredReconcileOfAStopLeavesAQuickNextRecordingAlone) {
    recorder->setKeepWarm(true);
    settle();
    recorder->start();
    settle();
    // Hold the queue inside a device change's restart, so that the stop's deferred work and
    // the next start's both wait behind it.
    capture->holdStarts();
    capture->changeConfiguration();
    ASSERT_TRUE(capture->waitForHeldStart());
    recorder->stop();
    const auto next = recorder->start();
    capture->clearPropertyWrites();
    capture->releaseStarts();
    settle();
    // The stop found the next recording armed and did nothing: no mute, no sleep; the next
    // recording reused the running input with its one write.
    EXPECT_THAT(capture->propertyWrites(),
                ElementsAre(Write{Property::sleepingAllowed, false, true},
                            Write{Property::processInputMute, false, true}));
    deliver(0.5f);
    mainQueue->runUntilIdle();
    ASSERT_FALSE(lives.empty());
    EXPECT_EQ(lives.back().recording, next);
    EXPECT_TRUE(lives.back().warm);
}

TEST_F(AudioRecorderTest, AStopAndAStartBeforeTheQueueRunsServeOnlyTheLatest) {
    recorder->setKeepWarm(true);
    settle();
    recorder->start();
    recorder->stop();
    recorder->start();
    settle();
    deliver(0.5f);
    mainQueue->runUntilIdle();
    ASSERT_EQ(lives.size(), 1u);
    EXPECT_EQ(lives[0].recording, 2);
    EXPECT_FALSE(capture->isProcessInputMuted());
    EXPECT_EQ(recorder->stop().samples.size(), 1024u);
}

// --- Device changes ---

TEST_F(AudioRecorderTest, AConfigurationChangeMidRecordingResumesOnTheNewDefault) {
    recorder->start();
    settle();
    deliver(0.1f, 2);
    // The default changes while recording: the recording goes on until its engine reports.
    capture->swapDefaultDevice(plainDevice(2, TransportKind::usb));
    settle();
    EXPECT_THAT(messages(), Not(Contains("The default microphone changed")));
    capture->changeConfiguration();
    settle();
    EXPECT_THAT(messages(), Contains("Audio configuration changed"));
    EXPECT_THAT(messages(), Contains("Resumed recording on the new input"));
    deliver(0.2f, 2);
    const auto recording = recorder->stop();
    ASSERT_EQ(recording.samples.size(), 4u * 1024);
    EXPECT_TRUE(allEqual({recording.samples.begin(), recording.samples.begin() + 2048}, 0.1f));
    EXPECT_TRUE(allEqual({recording.samples.begin() + 2048, recording.samples.end()}, 0.2f));
    EXPECT_FALSE(recording.interrupted);
    mainQueue->runUntilIdle();
    EXPECT_EQ(lives.size(), 1u);
}

TEST_F(AudioRecorderTest, AChangeOfAnEngineNoLongerInUseIsIgnored) {
    recorder->start();
    settle();
    capture->changeDefaultFormat({16000, 1});  // stops the engine and reports it
    settle();
    const auto attempts = capture->startAttempts();
    EXPECT_THAT(messages(), Contains("Audio configuration changed"));
    // The rebuilt engine runs; the old one's id no longer matches.
    capture->changeConfiguration();
    settle();
    EXPECT_EQ(capture->startAttempts(), attempts + 1);
}

TEST_F(AudioRecorderTest, AnInputLostForGoodInterruptsTheRecordingAndKeepsItsAudio) {
    recorder->start();
    settle();
    deliver(0.3f, 2);
    capture->unplugDefaultDevice();
    settle();
    EXPECT_THAT(messages(),
                Contains("Couldn't resume after a device change: No microphone is available."));
    deliver(0.3f, 2);
    const auto recording = recorder->stop();
    EXPECT_EQ(recording.samples.size(), 2u * 1024);
    EXPECT_TRUE(recording.interrupted);
    // The next recording starts clean, and fails for want of a microphone.
    recorder->start();
    settle();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(recorder->stop().interrupted);
}

TEST_F(AudioRecorderTest, AWarmInputComesBackASecondAfterTheLastOfSeveralDeviceChanges) {
    recorder->setKeepWarm(true);
    settle();
    ASSERT_EQ(capture->startAttempts(), 1u);
    capture->swapDefaultDevice(plainDevice(2, TransportKind::usb));
    settle();
    EXPECT_THAT(messages(), Contains("The default microphone changed"));
    EXPECT_EQ(capture->runningEngineCount(), 0u);
    clock->advance(500ms);
    capture->swapDefaultDevice(plainDevice(3, TransportKind::usb));
    settle();
    clock->advance(900ms);
    settle();
    EXPECT_EQ(capture->startAttempts(), 1u);
    clock->advance(100ms);
    settle();
    EXPECT_EQ(capture->startAttempts(), 2u);
    EXPECT_EQ(capture->runningEngineCount(), 1u);
    EXPECT_TRUE(capture->isProcessInputMuted());
    // The new engine hears the new default.
    recorder->start();
    settle();
    deliver(0.4f);
    EXPECT_EQ(recorder->stop().samples.size(), 1024u);
}

TEST_F(AudioRecorderTest, AServiceRestartRegistersAgainAndResumesTheRecording) {
    recorder->start();
    settle();
    deliver(0.1f);
    capture->restartService();
    settle();
    EXPECT_THAT(messages(), Contains("Core Audio restarted"));
    EXPECT_THAT(messages(), Contains("Resumed recording on the new input"));
    deliver(0.2f);
    // The listeners were installed again, once each: a device change is heard once.
    recorder->stop();
    settle();
    logs.clear();
    capture->swapDefaultDevice(plainDevice(2));
    settle();
    EXPECT_THAT(messages(), ElementsAre("The default microphone changed"));
}

// --- Warm capability and failures ---

TEST_F(AudioRecorderTest, OnlyWiredInputsStayWarm) {
    struct Case {
        TransportKind transport;
        bool warm;
    };
    const Case cases[] = {
        {TransportKind::builtIn, true},     {TransportKind::usb, true},
        {TransportKind::thunderbolt, true}, {TransportKind::pci, true},
        {TransportKind::fireWire, true},    {TransportKind::displayPort, true},
        {TransportKind::hdmi, true},        {TransportKind::avb, true},
        {TransportKind::bluetooth, false},  {TransportKind::airPlay, false},
        {TransportKind::network, false},    {TransportKind::virtualDevice, false},
        {TransportKind::aggregate, false},  {TransportKind::unknown, false},
    };
    for (const auto& c : cases) {
        auto device = std::make_shared<SimulatedAudioCapture>(plainDevice(1, c.transport));
        AudioRecorder subject(device, mainQueue);
        subject.setKeepWarm(true);
        ASSERT_TRUE(subject.drainQueue());
        EXPECT_EQ(device->runningEngineCount(), c.warm ? 1u : 0u) << toString(c.transport);
        // Recording works either way; afterwards a wireless input is let go.
        subject.start();
        ASSERT_TRUE(subject.drainQueue());
        EXPECT_EQ(device->runningEngineCount(), 1u) << toString(c.transport);
        subject.stop();
        ASSERT_TRUE(subject.drainQueue());
        EXPECT_EQ(device->runningEngineCount(), c.warm ? 1u : 0u) << toString(c.transport);
    }
}

TEST_F(AudioRecorderTest, ThreeWarmFailuresInAMinuteStopWarmingUntilTheOldestExpires) {
    capture->setStartFailure(platform::Error("SimulatedAudioCapture", 7,
                                             {.localizedDescription = "The device is busy."}));
    recorder->setKeepWarm(true);
    settle();
    EXPECT_THAT(messages(), Contains("Couldn't keep the microphone ready: The device is busy."));
    ASSERT_EQ(capture->startAttempts(), 1u);
    // Each device change brings a warm-up a second later, which fails again.
    for (int attempt = 2; attempt <= 3; ++attempt) {
        capture->swapDefaultDevice(plainDevice(static_cast<unsigned>(attempt)));
        settle();
        pass(1s, false);
        EXPECT_EQ(capture->startAttempts(), static_cast<std::size_t>(attempt));
    }
    EXPECT_THAT(messages(),
                Contains("The warm microphone keeps failing; starting it on each press instead"));
    // A third failure within the minute: no further attempt.
    capture->swapDefaultDevice(plainDevice(4));
    settle();
    pass(1s, false);
    EXPECT_EQ(capture->startAttempts(), 3u);
    // Once the oldest is more than 60 s old, one more attempt.
    clock->advance(58s);
    capture->swapDefaultDevice(plainDevice(5));
    settle();
    pass(1s, false);
    EXPECT_EQ(capture->startAttempts(), 4u);
    // A change of keepWarm forgets the failures at once.
    recorder->setKeepWarm(false);
    recorder->setKeepWarm(true);
    settle();
    EXPECT_EQ(capture->startAttempts(), 5u);
}

TEST_F(AudioRecorderTest, AMuteThatDoesNotHoldMeansNoWarmInput) {
    capture->setMuteDoesNotHold(true);
    recorder->setKeepWarm(true);
    settle();
    EXPECT_THAT(messages(),
                Contains("Per-process input mute isn't available; the microphone will start on "
                         "each press"));
    EXPECT_EQ(capture->startAttempts(), 0u);
    // Recording still works, and afterwards the input that cannot be muted is let go.
    recorder->start();
    settle();
    deliver(0.5f);
    EXPECT_EQ(recorder->stop().samples.size(), 1024u);
    settle();
    EXPECT_THAT(messages(), Contains("Couldn't mute the warm input; stopping it"));
    EXPECT_EQ(capture->runningEngineCount(), 0u);
}

// --- The watchdog ---

TEST_F(AudioRecorderTest, TheWatchdogRestartsAStalledWarmInput) {
    recorder->setKeepWarm(true);
    settle();
    // Delivering, the input is left alone.
    pass(10s);
    EXPECT_EQ(capture->startAttempts(), 1u);
    // Stalled: more than 3 s without a buffer when the watchdog looks.
    capture->setStalled(true);
    pass(5s, false);
    EXPECT_THAT(messages(), Contains("The microphone stopped delivering audio"));
    EXPECT_EQ(capture->runningEngineCount(), 0u);
    capture->setStalled(false);
    pass(1s);
    EXPECT_EQ(capture->startAttempts(), 2u);
    EXPECT_EQ(capture->runningEngineCount(), 1u);
}

TEST_F(AudioRecorderTest, TheWatchdogResumesAStalledRecording) {
    recorder->start();
    settle();
    deliver(0.1f);
    capture->setStalled(true);
    pass(5s, false);
    EXPECT_THAT(messages(), Contains("The microphone stopped delivering audio"));
    EXPECT_THAT(messages(), Contains("Resumed recording on the new input"));
    capture->setStalled(false);
    deliver(0.2f);
    const auto recording = recorder->stop();
    EXPECT_EQ(recording.samples.size(), 2048u);
    EXPECT_FALSE(recording.interrupted);
}

TEST_F(AudioRecorderTest, TheWatchdogMutesAnIdleInputThatLostItsMute) {
    recorder->setKeepWarm(true);
    settle();
    // Someone else cleared the mute.
    capture->setProcessInputMute(false);
    pass(5s);
    EXPECT_THAT(messages(), Contains("The idle microphone wasn't muted; muting it"));
    EXPECT_TRUE(capture->isProcessInputMuted());
    EXPECT_EQ(capture->runningEngineCount(), 1u);
    // When it cannot be muted again, the warm input is given up.
    capture->setProcessInputMute(false);
    capture->setMuteWritesFail(true);
    pass(5s);
    EXPECT_EQ(capture->runningEngineCount(), 0u);
}

// --- Failures ---

TEST_F(AudioRecorderTest, InputsThatCannotBeRecordedAreReportedForTheirRecording) {
    struct Case {
        const char* what;
        DeviceFormat format;
        RecorderError::Case error;
    };
    const Case cases[] = {
        {"rate 0", {0, 2}, RecorderError::Case::noInput},
        {"negative rate", {-48000, 2}, RecorderError::Case::noInput},
        {"not a number",
         {std::numeric_limits<double>::quiet_NaN(), 2},
         RecorderError::Case::noInput},
        {"no channels", {48000, 0}, RecorderError::Case::noInput},
        {"an infinite rate",
         {std::numeric_limits<double>::infinity(), 2},
         RecorderError::Case::unsupportedFormat},
    };
    for (const auto& c : cases) {
        failures.clear();
        capture->swapDefaultDevice({1, c.format, TransportKind::builtIn});
        settle();
        const auto generation = recorder->start();
        settle();
        ASSERT_EQ(failures.size(), 1u) << c.what;
        EXPECT_EQ(failures[0].generation, generation);
        try {
            std::rethrow_exception(failures[0].error);
        } catch (const RecorderError& error) {
            EXPECT_EQ(error.errorCase(), c.error) << c.what;
        } catch (...) {
            ADD_FAILURE() << c.what << ": not a RecorderError";
        }
        EXPECT_THAT(messages(), Contains(std::string("Microphone failed to start: ") +
                                         (c.error == RecorderError::Case::noInput
                                              ? "No microphone is available."
                                              : "The microphone's audio format isn't supported.")));
        // Nothing runs for a failed recording, and stopping it is quiet.
        EXPECT_EQ(capture->runningEngineCount(), 0u);
        const auto recording = recorder->stop();
        EXPECT_THAT(recording.samples, IsEmpty());
        EXPECT_FALSE(recording.interrupted);
        settle();
        EXPECT_TRUE(capture->isSleepingAllowed());
    }
}

TEST_F(AudioRecorderTest, AFailedEngineStartReachesTheOwnerUnchanged) {
    capture->setStartFailure(platform::Error("SimulatedAudioCapture", 42,
                                             {.localizedDescription = "The device is busy."}));
    const auto generation = recorder->start();
    settle();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].generation, generation);
    try {
        std::rethrow_exception(failures[0].error);
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.domain(), "SimulatedAudioCapture");
        EXPECT_EQ(error.code(), 42);
    }
    EXPECT_THAT(messages(), Contains("Microphone failed to start: The device is busy."));
    // The engine is rebuilt for the next attempt, which works.
    capture->setStartFailure(std::nullopt);
    recorder->stop();
    recorder->start();
    settle();
    deliver(0.5f);
    EXPECT_EQ(recorder->stop().samples.size(), 1024u);
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(AudioRecorderTest, TheRecorderErrorsCarryTheirMessagesAndCompareByCase) {
    EXPECT_STREQ(RecorderError::noInput().what(), "No microphone is available.");
    EXPECT_STREQ(RecorderError::unsupportedFormat().what(),
                 "The microphone's audio format isn't supported.");
    EXPECT_EQ(RecorderError::noInput(), RecorderError::noInput());
    EXPECT_FALSE(RecorderError::noInput() == RecorderError::unsupportedFormat());
    EXPECT_NE(std::hash<RecorderError>()(RecorderError::noInput()),
              std::hash<RecorderError>()(RecorderError::unsupportedFormat()));
}

// --- Reading the samples ---

TEST_F(AudioRecorderTest, TheReadersCopyWhatWasCapturedSoFar) {
    recorder->start();
    settle();
    deliver(0.1f);
    deliver(0.4f);
    ASSERT_EQ(recorder->capturedSampleCount(), 2048);
    struct Case {
        std::int64_t from;
        std::size_t count;
    };
    for (const auto c : {Case{-5, 2048}, Case{0, 2048}, Case{1000, 1048}, Case{2047, 1},
                         Case{2048, 0}, Case{5000, 0}}) {
        EXPECT_EQ(recorder->samples(c.from).size(), c.count) << "from " << c.from;
    }
    EXPECT_EQ(recorder->samples(1024), std::vector<float>(1024, 0.4f));
    for (const auto c :
         {Case{0, 0}, Case{1, 1}, Case{1500, 1500}, Case{2048, 2048}, Case{9999, 2048}}) {
        EXPECT_EQ(recorder->recentSamples(c.from).size(), c.count) << "recent " << c.from;
    }
    EXPECT_EQ(recorder->recentSamples(1024), std::vector<float>(1024, 0.4f));
    EXPECT_THROW(recorder->recentSamples(-1), std::invalid_argument);
    EXPECT_FLOAT_EQ(recorder->peakLevelSoFar(), 0.4f);
    // The readers do not take the samples away.
    EXPECT_EQ(recorder->stop().samples.size(), 2048u);
    EXPECT_THAT(recorder->recentSamples(0), IsEmpty());
    EXPECT_EQ(recorder->peakLevelSoFar(), 0.0f);
}

TEST_F(AudioRecorderTest, TheRecorderCanGoAwayWhileWarmAndListening) {
    recorder->setKeepWarm(true);
    settle();
    recorder->start();
    settle();
    recorder.reset();
    // Its listeners and observer are gone: events and buffers reach nothing.
    capture->swapDefaultDevice(plainDevice(2));
    capture->restartService();
    EXPECT_EQ(deliver(0.5f), 0u);
    EXPECT_EQ(capture->runningEngineCount(), 0u);
}

TEST_F(AudioRecorderTest, TheRecorderCanGoAwayWhileItsQueueStartsTheInput) {
    capture->holdStarts();
    recorder->setKeepWarm(true);
    ASSERT_TRUE(capture->waitForHeldStart());
    // The owner lets the recorder go while its queue is inside the device's start; the start
    // goes on once the recorder's end is under way, and sets up the watchdog on the queue.
    std::atomic<bool> ending = false;
    std::thread owner([this, &ending, doomed = recorder.release()] {
        ending = true;
        delete doomed;
    });
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!ending && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
    capture->releaseStarts();
    owner.join();
    // The start finished before the recorder was gone, and nothing of it runs on.
    EXPECT_TRUE(ending);
    EXPECT_EQ(capture->startAttempts(), 1u);
    EXPECT_EQ(capture->runningEngineCount(), 0u);
    EXPECT_EQ(deliver(0.5f), 0u);
}

}  // namespace
}  // namespace talvoro::kit
