/*
 * Checks the PulseAudio player by what really reaches the output. The fixture runs a sound server
 * whose default output is a null sink and records that sink's monitor; a test plays a generated
 * tone and measures the length and peak of the loud part. Playing tests note the size of the
 * recording before play() and look only at samples after that point. The tests of opening files
 * and of the volume range need no server, and the last test starts its own only after the sound
 * has been played once.
 */
#include "Platform/Desktop/Sounds/PulseAudioSoundPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/MonitorRecording.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/SoundServer.h"
#include "TestSupport/TemporaryDirectory.h"

namespace platform::sounds {
namespace {

using testsupport::MonitorRecording;

// One rate serves the tone files and the conversion of seconds to recorded samples, so 0.2 s is
// 9600 samples. The null sink's rate argument in SetUp repeats the number as text and has to
// change with it.
constexpr double kRate = 48000;
constexpr double kToneSeconds = 0.2;
constexpr float kToneAmplitude = 0.5f;

// A 0.2 s tone at half of full scale, the same in both channels.
std::filesystem::path writeTone(const testsupport::TemporaryDirectory& folder) {
    const auto tone =
        audiotest::sine(440, kRate, static_cast<std::size_t>(kToneSeconds * kRate), kToneAmplitude);
    const auto path = folder / "tone.wav";
    audiotest::writeWAV(path, kRate, {tone, tone});
    return path;
}

// The player on the kit's sound server, recorded from a sink that never rewinds: a sink that
// does mixes a new stream in over what it has already rendered, and its monitor keeps the
// first rendering, so the head of a short sound would be missing from the recording.
class PulseAudioSoundPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so no test meets the recording while
        // it is still null.
        if (!server.start()) {
            GTEST_SKIP() << "No sound server can run here: " << server.failure();
        }
        ASSERT_EQ(server.run({"pactl", "load-module", "module-null-sink", "sink_name=cuesink",
                              "rate=48000", "channels=2", "norewinds=1"}),
                  0);
        // Neither the player nor the recording is given a device name, so the defaults have to
        // point at the null sink and its monitor before either of them connects.
        ASSERT_EQ(server.run({"pactl", "set-default-sink", "cuesink"}), 0);
        ASSERT_EQ(server.run({"pactl", "set-default-source", "cuesink.monitor"}), 0);
        recording = std::make_unique<MonitorRecording>();
        ASSERT_TRUE(recording->ok()) << "the monitor records nothing";
    }

    // What the output played from `from` on, once `seconds` more have been recorded.
    std::vector<float> heardAfter(std::size_t from, double seconds) {
        // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value:
        // a recording that falls short is reported, and the caller goes on with what there is.
        EXPECT_TRUE(recording->waitForSamples(from + static_cast<std::size_t>(seconds * kRate)));
        return MonitorRecording::loudPart(recording->samples(from), 0.01f);
    }

    // Members are destroyed in reverse order, so the recording ends before the server it listens
    // to.
    testsupport::SoundServer server;
    testsupport::TemporaryDirectory folder;
    std::unique_ptr<MonitorRecording> recording;
};

TEST_F(PulseAudioSoundPlayerTest, PlaysTheWholeSoundAtItsVolume) {
    PulseAudioSoundPlayer player;
    auto sound = player.openFile(writeTone(folder));
    ASSERT_NE(sound, nullptr);
    sound->setVolume(0.5f);
    sound->prepareToPlay();
    const std::size_t before = recording->size();
    sound->play();
    // The extra second leaves room for the stream to start late without cutting off the end of the
    // tone; silence around the tone is not part of what is returned.
    const auto heard = heardAfter(before, kToneSeconds + 1);
    ASSERT_FALSE(heard.empty()) << "nothing reached the output";
    // There is one recorded value per frame, so 9600 / 48000 gives 0.2 s; the tolerance of 0.01 s
    // is 480 samples.
    EXPECT_NEAR(heard.size() / kRate, kToneSeconds, 0.01);
    // The volume scales the amplitude linearly: a tone with a peak of 0.5 at volume 0.5 is heard
    // at 0.25.
    EXPECT_NEAR(MonitorRecording::peak(heard), kToneAmplitude * 0.5f, 0.01);
}

TEST_F(PulseAudioSoundPlayerTest, PlaysAgainFromTheStartEachTime) {
    PulseAudioSoundPlayer player;
    auto sound = player.openFile(writeTone(folder));
    ASSERT_NE(sound, nullptr);
    // The same sound is played twice, without prepareToPlay(). Full length on the second round
    // shows that it began again from the start, and its peak should be 0.5 * 0.25 = 0.125.
    for (const float volume : {1.0f, 0.25f}) {
        sound->setVolume(volume);
        const std::size_t before = recording->size();
        sound->play();
        const auto heard = heardAfter(before, kToneSeconds + 1);
        ASSERT_FALSE(heard.empty()) << "nothing reached the output at volume " << volume;
        EXPECT_NEAR(heard.size() / kRate, kToneSeconds, 0.01) << volume;
        EXPECT_NEAR(MonitorRecording::peak(heard), kToneAmplitude * volume, 0.01) << volume;
    }
}

TEST_F(PulseAudioSoundPlayerTest, ASoundOutlivesItsPlayer) {
    std::unique_ptr<PreparedSound> sound;
    {
        // The player is gone before the first play(), so the sound must itself keep whatever it
        // needs to reach the server.
        PulseAudioSoundPlayer player;
        sound = player.openFile(writeTone(folder));
    }
    ASSERT_NE(sound, nullptr);
    const std::size_t before = recording->size();
    sound->play();
    EXPECT_FALSE(heardAfter(before, kToneSeconds + 1).empty());
}

TEST_F(PulseAudioSoundPlayerTest, DestroyingAPlayingSoundStopsIt) {
    PulseAudioSoundPlayer player;
    const auto tone = audiotest::sine(440, kRate, static_cast<std::size_t>(5 * kRate), 0.5f);
    audiotest::writeWAV(folder / "long.wav", kRate, {tone, tone});
    auto sound = player.openFile(folder / "long.wav");
    ASSERT_NE(sound, nullptr);
    sound->play();
    // Lets a second go by, so that the sound is destroyed in the middle of its five seconds and
    // not before it has begun.
    ASSERT_TRUE(recording->waitForSamples(recording->size() + static_cast<std::size_t>(kRate)));
    sound.reset();
    // Two seconds after, well before the five-second tone would end, the output is silent.
    const std::size_t after = recording->size() + static_cast<std::size_t>(kRate);
    // The first second after the reset is passed over, as audio already handed to the server may
    // still sound; the window checked is the second one.
    EXPECT_TRUE(heardAfter(after, 1).empty());
}

TEST(PulseAudioSoundPlayerFilesTest, OnlyReadableAudioOpens) {
    testsupport::TemporaryDirectory folder;
    PulseAudioSoundPlayer player;
    EXPECT_NE(player.openFile(writeTone(folder)), nullptr);
    EXPECT_EQ(player.openFile(folder.write("words.wav", "not a sound at all")), nullptr);
    EXPECT_EQ(player.openFile(folder / "missing.wav"), nullptr);
    // A valid file with two channels and no samples has nothing to play and is refused like an
    // unreadable one.
    audiotest::writeWAV(folder / "empty.wav", kRate, {{}, {}});
    EXPECT_EQ(player.openFile(folder / "empty.wav"), nullptr);
    EXPECT_EQ(player.openSystemSound("Basso"), nullptr);
}

TEST(PulseAudioSoundPlayerFilesTest, EveryCueOpensFromTheInstalledTheme) {
    // Reading needs no server.
    PulseAudioSoundPlayer player;
    for (const char* cue : {"Tink", "Pop", "Funk"}) {
        EXPECT_NE(player.openSystemSound(cue), nullptr)
            << cue << " does not open: is sound-theme-freedesktop installed (scripts/setup.sh)?";
    }
}

TEST(PulseAudioSoundPlayerFilesTest, TheVolumeStaysBetweenSilenceAndTheRecordedLevel) {
    testsupport::TemporaryDirectory folder;
    PulseAudioSoundPlayer player;
    auto sound = player.openFile(writeTone(folder));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->volume(), 1.0f);
    // Finite values are clamped to the range 0 to 1, so 2 becomes 1 and -1 becomes 0. Infinity is
    // not clamped to 1 but ends at 0, as NaN does.
    const struct {
        float asked;
        float kept;
    } cases[] = {{0.25f, 0.25f},
                 {0, 0},
                 {1, 1},
                 {2, 1},
                 {-1, 0},
                 {std::numeric_limits<float>::infinity(), 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& entry : cases) {
        sound->setVolume(entry.asked);
        EXPECT_EQ(sound->volume(), entry.kept) << entry.asked;
    }
}

TEST(PulseAudioSoundPlayerWithoutServerTest, PlaysSilentlyAndFindsAServerThatComesLater) {
    testsupport::SoundServer server;
    testsupport::TemporaryDirectory folder;
    // At first no server answers where the player looks.
    PulseAudioSoundPlayer player;
    auto sound = player.openFile(writeTone(folder));
    ASSERT_NE(sound, nullptr);
    {
        // The override lasts only for this block. Preparing and playing without a server must
        // neither fail loudly nor leave the sound unable to connect later.
        const testsupport::ScopedEnvironmentVariable nowhere("PULSE_SERVER",
                                                             "unix:/nonexistent/pulse/native");
        sound->prepareToPlay();
        sound->play();
    }
    if (!server.start()) {
        GTEST_SKIP() << "No sound server can run here: " << server.failure();
    }
    MonitorRecording recording;
    ASSERT_TRUE(recording.ok());
    const std::size_t before = recording.size();
    sound->play();
    ASSERT_TRUE(
        recording.waitForSamples(before + static_cast<std::size_t>((kToneSeconds + 1) * kRate)));
    // Only the presence of sound is checked, not its length: no sink with norewinds is loaded
    // here, so the start of the tone may be missing from the recording.
    EXPECT_FALSE(MonitorRecording::loudPart(recording.samples(before), 0.01f).empty());
}

}  // namespace
}  // namespace platform::sounds
