/*
 * Exercises PulseAudioCaptureSystem against a sound server that each fixture test starts for
 * itself. Tones written as WAV files are played into the server's sink, come back through the
 * sink's monitor, which is the default input, and reach the engine's tap, where Recording collects
 * them under a lock. Server side changes are made with pactl or by stopping the server, and
 * EventCount lets the test thread wait for the callback they cause. Since delivery is
 * asynchronous, a wait has to come before a check that depends on it. The last test runs outside
 * the fixture, with no server to find.
 */
#include "Platform/Desktop/AudioCapture/PulseAudioCaptureSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Errors/Error.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/SoundServer.h"

namespace platform::audiocapture {
namespace {

// The sound server runs in real time, so these tests wait for what it does, each wait
// bounded by a generous limit so that a fault fails the test instead of hanging it.
constexpr auto kSafetyLimit = std::chrono::seconds(30);

// Counts events from any thread and lets the test wait for them.
class EventCount {
  public:
    // The count changes under the same mutex that the waiting predicate reads it with, so a wakeup
    // cannot slip between a waiter's check and its sleep.
    void add() {
        const std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // Waits for at least this many events since construction. The predicate is tested before
    // sleeping, so an event that came before the call still counts. Returns false when the limit
    // of 30 seconds passes first.
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kSafetyLimit, [&] { return count_ >= count; });
    }
    int count() const {
        const std::lock_guard lock(mutex_);
        return count_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Keeps the first channel of every tap buffer, and checks each buffer's shape.
class Recording {
  public:
    // The returned tap handler copies samples out of the buffer during the call, so nothing here
    // relies on the buffer after the handler returns.
    CaptureEngine::TapHandler handler() {
        return [this](const audio::PCMBuffer& buffer) {
            const std::lock_guard lock(mutex_);
            // The flag is and-ed with its former value, so a single buffer of the wrong shape
            // leaves it false for good, however many correct ones follow.
            shapesOK_ = shapesOK_ && buffer.frameLength() == 1024 &&
                        buffer.format().sampleRate() == 48000 &&
                        buffer.format().channelCount() == 2 && !buffer.format().isInterleaved();
            // Reading frameLength() consecutive floats as one channel is right only for
            // non-interleaved data, which is part of the shape checked above.
            const float* left = buffer.floatChannelData(0);
            samples_.insert(samples_.end(), left, left + buffer.frameLength());
            ++buffers_;
            changed_.notify_all();
        };
    }
    // Counts buffers since construction or the last clear(), not since this call. To wait for new
    // ones, a caller adds to the number already received.
    bool waitForBuffers(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kSafetyLimit, [&] { return buffers_ >= count; });
    }
    std::vector<float> samples() const {
        const std::lock_guard lock(mutex_);
        return samples_;
    }
    bool shapesOK() const {
        const std::lock_guard lock(mutex_);
        return shapesOK_;
    }
    // Samples and buffer count restart together, so a count worked out from samples().size() still
    // matches buffers_. The shape verdict is kept, as it covers the whole recording.
    void clear() {
        const std::lock_guard lock(mutex_);
        samples_.clear();
        buffers_ = 0;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<float> samples_;
    int buffers_ = 0;
    bool shapesOK_ = true;
};

// The samples from the first to the last one louder than the threshold.
std::vector<float> loudPart(const std::vector<float>& samples, float threshold) {
    // These start values make first < last false when nothing is loud, which gives an empty
    // result. One single loud sample also gives an empty result, because first and last are then
    // equal.
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Only the outer edges are cut: a sine passes through zero all the time, so quiet samples
        // between loud ones must stay. With a threshold of 0.05, {0, 0.2, 0, 0.3, 0} gives first =
        // 1 and last = 3, and the result is {0.2, 0, 0.3}.
        if (std::abs(samples[i]) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    return first < last ? std::vector<float>(samples.begin() + first, samples.begin() + last + 1)
                        : std::vector<float>{};
}

// Gives 0 for an empty vector too, so a check for silence means something only after buffers have
// been waited for.
float peak(const std::vector<float>& samples) {
    float largest = 0;
    for (const float sample : samples) {
        largest = std::max(largest, std::abs(sample));
    }
    return largest;
}

class PulseAudioCaptureSystemTest : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so the bodies can take a started server
    // for granted.
    void SetUp() override {
        if (!server_.start()) {
            GTEST_SKIP() << "No sound server can run here: " << server_.failure();
        }
    }

    // A tone file of the given length, 48 kHz stereo, the same in both channels.
    std::filesystem::path toneFile(double frequency, float amplitude, double seconds) {
        // The length is turned into frames: 1.5 seconds become 72000 samples per channel. Each
        // call writes the same tone.wav, so an earlier playback has to be finished before the next
        // file is made.
        const auto tone =
            audiotest::sine(frequency, 48000, static_cast<std::size_t>(seconds * 48000), amplitude);
        const auto path = server_.folder() / "tone.wav";
        audiotest::writeWAV(path, 48000, {tone, tone});
        return path;
    }

    // The index of our one record stream on the server.
    std::string ourSourceOutput() {
        // In the short listing the index is the first column, so reading one word from the first
        // line is enough. The result is empty when there is no record stream, and with several
        // streams it would be the first one listed.
        std::string listing;
        server_.run({"pactl", "list", "short", "source-outputs"}, &listing);
        std::istringstream lines(listing);
        std::string index;
        lines >> index;
        return index;
    }

    // As a fixture member the server outlives the capture system and engines that a test body
    // creates.
    testsupport::SoundServer server_;
};

// The other fixture tests build on this: what is played into the sink can be recorded only because
// the default input is its monitor.
TEST_F(PulseAudioCaptureSystemTest, TheSinksMonitorIsTheDefaultInputWithItsFormat) {
    PulseAudioCaptureSystem system;
    ASSERT_TRUE(system.isConnected());
    const auto device = system.defaultInputDevice();
    ASSERT_TRUE(device.has_value());
    EXPECT_NE(*device, 0u);
    // A monitor is no microphone: it never stays warm.
    EXPECT_EQ(system.transportKind(*device), TransportKind::virtualDevice);
    // Index 0 stands for no device, so it has no transport to report.
    EXPECT_FALSE(system.transportKind(0).has_value());
    EXPECT_EQ(system.makeEngine()->inputFormat(), (DeviceFormat{48000, 2}));
}

// Follows a tone through the whole path: file, player, sink, monitor, record stream, tap.
// Frequency and peak together show that samples are neither lost, repeated nor rescaled on the
// way.
TEST_F(PulseAudioCaptureSystemTest, RecordsAPlayedToneInTapBuffersOfTheDevicesFormat) {
    PulseAudioCaptureSystem system;
    auto engine = system.makeEngine();
    Recording recording;
    engine->installTap(1024, recording.handler());
    engine->prepare();
    engine->start();
    EXPECT_TRUE(engine->isRunning());
    // Two buffers prove that the capture is flowing before the tone begins; otherwise its start
    // could be missed.
    ASSERT_TRUE(recording.waitForBuffers(2));

    ASSERT_TRUE(server_.startPlaying(toneFile(1000, 0.5f, 1.5)));
    ASSERT_TRUE(server_.finishPlaying());
    // The player ends when the server has taken its audio; the monitor still has to pass it on.
    const auto playedUntil = recording.samples().size();
    // A buffer holds 1024 frames, so the division gives the buffers received so far. With 81920
    // samples that is 80, and the wait is for 100. The 20 extra buffers are about 0.43 seconds of
    // audio, time for the tail of the tone to arrive.
    ASSERT_TRUE(recording.waitForBuffers(static_cast<int>(playedUntil / 1024) + 20));
    engine->stop();
    EXPECT_FALSE(engine->isRunning());

    EXPECT_TRUE(recording.shapesOK());
    // The recording has silence before and after the tone, which would spoil the frequency
    // estimate. The threshold is a tenth of the tone's amplitude, and of the 72000 samples played
    // more than 48000, one second, must remain.
    const auto tone = loudPart(recording.samples(), 0.05f);
    ASSERT_GT(tone.size(), 48000u);
    EXPECT_NEAR(audiotest::estimatedFrequency(tone, 48000), 1000, 2);
    EXPECT_NEAR(peak(tone), 0.5f, 0.02f);
}

// The mute is set once before a stream exists and once while it runs, and each time it is checked
// in three places: the value read back, the server's own listing and the recorded samples.
TEST_F(PulseAudioCaptureSystemTest, TheProcessMuteSilencesOurStreamsAndReadsBackFromTheServer) {
    PulseAudioCaptureSystem system;
    // With no stream the flag is what reads back.
    EXPECT_EQ(system.processInputMute(), false);
    ASSERT_TRUE(system.setProcessInputMute(true));
    EXPECT_EQ(system.processInputMute(), true);

    // The engine is made after the mute was set, so the flag has to be applied to a stream that
    // did not exist at the time.
    auto engine = system.makeEngine();
    Recording recording;
    engine->installTap(1024, recording.handler());
    engine->start();
    // The stream started muted, as the server confirms.
    std::string listing;
    server_.run({"pactl", "list", "source-outputs"}, &listing);
    EXPECT_NE(listing.find("Mute: yes"), std::string::npos) << listing;
    EXPECT_EQ(system.processInputMute(), true);

    ASSERT_TRUE(server_.startPlaying(toneFile(440, 0.5f, 0.5)));
    ASSERT_TRUE(server_.finishPlaying());
    // The peak of an empty recording is 0 as well, so buffers from after the playback must be
    // there before silence is checked.
    ASSERT_TRUE(recording.waitForBuffers(static_cast<int>(recording.samples().size() / 1024) + 20));
    EXPECT_EQ(peak(recording.samples()), 0.0f);

    ASSERT_TRUE(system.setProcessInputMute(false));
    EXPECT_EQ(system.processInputMute(), false);
    server_.run({"pactl", "list", "source-outputs"}, &listing);
    EXPECT_NE(listing.find("Mute: no"), std::string::npos) << listing;
    // Drops the muted part, so the next peak and the next buffer count belong to the unmuted
    // playback alone.
    recording.clear();
    ASSERT_TRUE(server_.startPlaying(toneFile(440, 0.5f, 0.5)));
    ASSERT_TRUE(server_.finishPlaying());
    ASSERT_TRUE(recording.waitForBuffers(static_cast<int>(recording.samples().size() / 1024) + 20));
    EXPECT_NEAR(peak(recording.samples()), 0.5f, 0.02f);

    // Sleeping has no counterpart on the server: the value is only kept.
    EXPECT_TRUE(system.setSleepingAllowed(false));
    EXPECT_EQ(system.sleepingAllowed(), false);
}

// A change of default source must arrive as its own event and not as a service restart, which is
// why both are counted.
TEST_F(PulseAudioCaptureSystemTest, AnotherDefaultSourceIsReported) {
    PulseAudioCaptureSystem system;
    const auto before = system.defaultInputDevice();
    EventCount changes;
    EventCount restarts;
    system.addListener(HardwareEvent::defaultInputChanged, [&] { changes.add(); });
    system.addListener(HardwareEvent::serviceRestarted, [&] { restarts.add(); });

    // The new source is 44100 Hz mono, unlike the monitor's 48000 Hz stereo, so the format check
    // below can tell which device a new engine uses.
    ASSERT_EQ(server_.run({"pactl", "load-module", "module-null-source", "source_name=other",
                           "rate=44100", "channels=1"}),
              0);
    ASSERT_EQ(server_.run({"pactl", "set-default-source", "other"}), 0);
    // The device is read only after the event, since pactl may return before this process has
    // heard of the change.
    ASSERT_TRUE(changes.waitFor(1));
    const auto after = system.defaultInputDevice();
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after, before);
    EXPECT_EQ(system.transportKind(*after), TransportKind::virtualDevice);
    EXPECT_EQ(system.makeEngine()->inputFormat(), (DeviceFormat{44100, 1}));
    EXPECT_EQ(restarts.count(), 0);
}

// Moving the running stream to another source by hand leaves the engine object in place but
// changes what it records from, and the observer has to name that engine.
TEST_F(PulseAudioCaptureSystemTest, AStreamMovedElsewhereIsAConfigurationChange) {
    PulseAudioCaptureSystem system;
    auto engine = system.makeEngine();
    EventCount changes;
    EngineID changed = 0;
    system.addConfigurationChangeObserver([&](EngineID engineID) {
        // The id is stored before add(): the counter's mutex then makes the value visible to the
        // test thread once waitFor() returns.
        changed = engineID;
        changes.add();
    });
    engine->installTap(1024, [](const audio::PCMBuffer&) {});
    engine->start();
    ASSERT_EQ(server_.run({"pactl", "load-module", "module-null-source", "source_name=other"}), 0);
    ASSERT_EQ(server_.run({"pactl", "move-source-output", ourSourceOutput(), "other"}), 0);
    ASSERT_TRUE(changes.waitFor(1));
    EXPECT_EQ(changed, engine->id());
}

// Takes one system object through loss and return of its server. While disconnected, queries come
// back empty, the mute write reports false and starting an engine throws; afterwards the same
// object must work again without being rebuilt.
TEST_F(PulseAudioCaptureSystemTest, AServerThatComesBackIsAServiceRestart) {
    PulseAudioCaptureSystem system;
    auto engine = system.makeEngine();
    EventCount changes;
    EventCount restarts;
    system.addConfigurationChangeObserver([&](EngineID) { changes.add(); });
    system.addListener(HardwareEvent::serviceRestarted, [&] { restarts.add(); });
    engine->installTap(1024, [](const audio::PCMBuffer&) {});
    engine->start();

    server_.stop();
    // The stream died with the connection.
    ASSERT_TRUE(changes.waitFor(1));
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(system.isConnected());
    EXPECT_FALSE(system.defaultInputDevice().has_value());
    EXPECT_FALSE(system.setProcessInputMute(true));
    EXPECT_THROW(system.makeEngine()->start(), Error);

    // Nothing asks the system to reconnect here, so the restart event can come only from its own
    // attempt to find the server again.
    ASSERT_TRUE(server_.start()) << server_.failure();
    ASSERT_TRUE(restarts.waitFor(1));
    EXPECT_TRUE(system.isConnected());
    // Recording resumes with a new engine, because the old one stopped when its stream died.
    auto fresh = system.makeEngine();
    Recording recording;
    fresh->installTap(1024, recording.handler());
    fresh->start();
    EXPECT_TRUE(recording.waitForBuffers(2));
}

// Uses plain TEST, not the fixture, which would start a server.
TEST(PulseAudioCaptureSystemWithoutServerTest, FailsCleanlyWhenNoServerAnswers) {
    // An empty runtime folder: no server to find, and none is spawned.
    testsupport::TemporaryDirectory folder;
    // The environment is set before the system is constructed, as the client library looks there
    // for its server. PULSE_SERVER is removed because it would name one directly, whatever the
    // folders hold.
    setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    setenv("HOME", folder.path().c_str(), 1);
    unsetenv("PULSE_SERVER");

    PulseAudioCaptureSystem system;
    EXPECT_FALSE(system.isConnected());
    EXPECT_FALSE(system.defaultInputDevice().has_value());
    EXPECT_FALSE(system.processInputMute().has_value());
    EXPECT_FALSE(system.setProcessInputMute(true));
    EXPECT_FALSE(system.transportKind(1).has_value());
    // An engine can be made without a server, with an empty format; the failure shows only at
    // start(), as an Error.
    auto engine = system.makeEngine();
    EXPECT_EQ(engine->inputFormat(), DeviceFormat{});
    try {
        engine->start();
        ADD_FAILURE() << "started without a server";
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), "PulseAudio");
        EXPECT_FALSE(error.localizedDescription().empty());
    }
    EXPECT_FALSE(engine->isRunning());
}

}  // namespace
}  // namespace platform::audiocapture
