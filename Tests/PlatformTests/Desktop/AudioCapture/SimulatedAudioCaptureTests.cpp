/*
 * Pins down the behaviour of the simulated capture system that stands in for real audio hardware.
 * A test pushes buffers in with deliver(), which hands them to running engines with a tap and
 * returns how many took them. Device changes, service restarts, mute faults and blocked starts are
 * set off by calls on the same object, and their effect is read from engines, listeners and the
 * log of property writes.
 */
#include "Platform/Desktop/AudioCapture/SimulatedAudioCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TestSupport/AudioTestSignals.h"

namespace platform::audiocapture {
namespace {

using Property = SimulatedAudioCapture::Property;
using Write = SimulatedAudioCapture::PropertyWrite;

// Builds 1024 frames holding one constant value in each channel. The defaults match the simulated
// device's 48000 Hz stereo, so period(0.5f) fits it, while period(0.5f, 16000, 1) does not.
audio::PCMBuffer period(float value, double rate = 48000, std::size_t channels = 2) {
    return audiotest::floatBuffer(
        rate, std::vector<std::vector<float>>(channels, std::vector<float>(1024, value)));
}

// Keeps the first sample of every buffer its tap receives.
struct Tap {
    // One entry per buffer, so the length counts deliveries. As a period is constant, its first
    // sample speaks for the whole buffer.
    std::vector<float> firstSamples;
    CaptureEngine::TapHandler handler() {
        return [this](const audio::PCMBuffer& buffer) {
            firstSamples.push_back(buffer.floatChannelData(0)[0]);
        };
    }
};

// An engine counts as a receiver only while it is started, has a tap and the capture is not
// stalled; the returned number is checked as each of these changes.
TEST(SimulatedAudioCaptureTest, RunningEnginesOnTheDefaultInputReceiveWhatIsDelivered) {
    SimulatedAudioCapture capture;
    auto engine = capture.makeEngine();
    EXPECT_EQ(engine->inputFormat(), (DeviceFormat{48000, 2}));
    Tap tap;
    engine->installTap(1024, tap.handler());
    EXPECT_EQ(capture.deliver(period(0.5f)), 0u);  // not started
    engine->start();
    EXPECT_EQ(capture.deliver(period(0.5f)), 1u);
    // Muted, this process hears silence; stalled, nothing at all.
    ASSERT_TRUE(capture.setProcessInputMute(true));
    // Muting does not stop delivery: the tap still gets this buffer, filled with zeros. The
    // stalled one never arrives, so the tap ends with exactly two entries, 0.5 and 0.
    capture.deliver(period(0.5f));
    capture.setStalled(true);
    EXPECT_EQ(capture.deliver(period(0.5f)), 0u);
    EXPECT_EQ(tap.firstSamples, (std::vector<float>{0.5f, 0.0f}));
    // A buffer of another shape is a test's mistake.
    capture.setStalled(false);
    EXPECT_THROW(capture.deliver(period(0.5f, 16000, 1)), std::invalid_argument);
    engine->removeTap();
    EXPECT_EQ(capture.deliver(period(0.5f)), 0u);
}

// Covers three separate faults: a write that reports success without taking effect, a write that
// fails openly, and a read that gives no value.
TEST(SimulatedAudioCaptureTest, MuteFaultsAndEveryWriteAreRecorded) {
    SimulatedAudioCapture capture;
    EXPECT_TRUE(capture.setProcessInputMute(true));
    capture.setMuteDoesNotHold(true);
    EXPECT_TRUE(capture.setProcessInputMute(false));
    // The write of false was reported as successful, yet the earlier true still reads back.
    EXPECT_EQ(capture.processInputMute(), true);
    capture.setMuteDoesNotHold(false);
    capture.setMuteWritesFail(true);
    EXPECT_FALSE(capture.setProcessInputMute(false));
    capture.setMuteReadsFail(true);
    EXPECT_FALSE(capture.processInputMute().has_value());
    EXPECT_TRUE(capture.setSleepingAllowed(false));
    // An entry holds the property, the value asked for and the reported success. The write that
    // did not hold is therefore logged as successful, the failing one as false, and reads leave no
    // entry.
    EXPECT_EQ(capture.propertyWrites(),
              (std::vector<Write>{{Property::processInputMute, true, true},
                                  {Property::processInputMute, false, true},
                                  {Property::processInputMute, false, false},
                                  {Property::sleepingAllowed, false, true}}));
}

// Follows one running engine through a device swap, a service restart and an unplugging, to show
// which event each of them raises.
TEST(SimulatedAudioCaptureTest, DeviceEventsReachListenersAndObservers) {
    SimulatedAudioCapture capture;
    int defaultChanges = 0;
    int restarts = 0;
    std::vector<EngineID> changed;
    const auto listener =
        capture.addListener(HardwareEvent::defaultInputChanged, [&] { ++defaultChanges; });
    capture.addListener(HardwareEvent::serviceRestarted, [&] { ++restarts; });
    capture.addConfigurationChangeObserver([&](EngineID engine) { changed.push_back(engine); });
    auto engine = capture.makeEngine();
    engine->installTap(1024, [](const audio::PCMBuffer&) {});
    engine->start();

    capture.swapDefaultDevice({2, {16000, 1}, TransportKind::bluetooth});
    EXPECT_EQ(defaultChanges, 1);
    EXPECT_EQ(capture.defaultInputDevice(), 2u);
    EXPECT_EQ(capture.transportKind(2), TransportKind::bluetooth);
    // The engine stays on the device it first looked at.
    EXPECT_TRUE(engine->isRunning());
    EXPECT_EQ(engine->inputFormat(), (DeviceFormat{48000, 2}));
    // A new engine picks up the current default, 16000 Hz mono, while the running one keeps 48000
    // Hz stereo.
    EXPECT_EQ(capture.makeEngine()->inputFormat(), (DeviceFormat{16000, 1}));

    capture.restartService();
    EXPECT_EQ(restarts, 1);
    // Exactly one id is expected, so this also shows that the earlier device swap raised no
    // configuration change.
    EXPECT_EQ(changed, std::vector<EngineID>{engine->id()});
    EXPECT_FALSE(engine->isRunning());

    // With the listener gone, the count stays at 1 although the default device changes once more.
    capture.removeListener(listener);
    capture.unplugDefaultDevice();
    EXPECT_EQ(defaultChanges, 1);
    // After unplugging, the default device reads as 0 and a new engine has an empty format.
    EXPECT_EQ(capture.defaultInputDevice(), 0u);
    EXPECT_EQ(capture.makeEngine()->inputFormat(), DeviceFormat{});
}

// A start can be made to throw, or to block until the test lets it go on, which gives tests a
// stable moment in the middle of a start.
TEST(SimulatedAudioCaptureTest, StartsFailOrWaitOnDemand) {
    SimulatedAudioCapture capture;
    capture.setStartFailure(Error("SimulatedAudioCapture", 3, {}));
    auto engine = capture.makeEngine();
    EXPECT_THROW(engine->start(), Error);
    EXPECT_FALSE(engine->isRunning());
    capture.setStartFailure(std::nullopt);

    capture.holdStarts();
    // start() blocks while starts are held, so it needs a thread of its own; on the test thread
    // releaseStarts() would never be reached.
    std::thread starter([&engine] { engine->start(); });
    // Without this wait the next check could run before the thread has entered start(), and would
    // prove nothing.
    ASSERT_TRUE(capture.waitForHeldStart());
    EXPECT_FALSE(engine->isRunning());
    capture.releaseStarts();
    starter.join();
    EXPECT_TRUE(engine->isRunning());
    // The start that threw counts as an attempt too, so the total is 2.
    EXPECT_EQ(capture.startAttempts(), 2u);
}

}  // namespace
}  // namespace platform::audiocapture
