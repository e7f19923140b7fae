#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Desktop/Sounds/PulseAudioSoundPlayer.h"
#include "Platform/Desktop/Sounds/SystemSoundFiles.h"
#include "Talvoro/Sounds.h"
#include "TestSupport/MonitorRecording.h"
#include "TestSupport/SoundServer.h"

namespace talvoro {
namespace {

using testsupport::MonitorRecording;

// The first channel of a sound file, and its length in seconds.
std::vector<float> firstChannel(const std::filesystem::path& path, double& seconds) {
    auto file = platform::audio::AudioFile::open(path);
    auto buffer = platform::audio::PCMBuffer::make(file.processingFormat(), file.length());
    file.read(*buffer);
    seconds = file.length() / file.processingFormat().sampleRate();
    const float* samples = buffer->floatChannelData(0);
    return {samples, samples + buffer->frameLength()};
}

TEST(SoundsPulseAudioTest, TheStartCueIsHeardOnTheOutputAtItsVolume) {
    testsupport::SoundServer server;
    if (!server.start()) {
        GTEST_SKIP() << "No sound server can run here: " << server.failure();
    }
    const auto file = platform::sounds::systemSoundFile("Tink");
    ASSERT_TRUE(file.has_value())
        << "the cue's sound file is missing: install sound-theme-freedesktop (scripts/setup.sh)";
    double seconds = 0;
    const auto original = firstChannel(*file, seconds);

    MonitorRecording recording;
    ASSERT_TRUE(recording.ok()) << "the monitor records nothing";
    platform::sounds::PulseAudioSoundPlayer player;
    Sounds sounds(player);

    const std::size_t before = recording.size();
    sounds.play("Tink");
    ASSERT_TRUE(sounds.drain());
    // The cue and a second of what follows it.
    const double rate = recording.sampleRate();
    ASSERT_TRUE(recording.waitForSamples(before + static_cast<std::size_t>((seconds + 1) * rate)));

    const auto heard = MonitorRecording::loudPart(recording.samples(before), 0.003f);
    ASSERT_FALSE(heard.empty()) << "nothing reached the output";
    EXPECT_NEAR(static_cast<double>(heard.size()) / rate, seconds, 0.05);
    // Played at a quarter of its recorded level (the server resamples it to the sink's rate,
    // which moves the peak a little).
    EXPECT_NEAR(MonitorRecording::peak(heard), MonitorRecording::peak(original) * 0.25f,
                MonitorRecording::peak(original) * 0.25f * 0.1f);
}

}  // namespace
}  // namespace talvoro
