// The detector with the weights packaged with the program: a spoken sentence in a file of
// 44.1 kHz stereo, segmented where the speech is; silence and low noise hold no speech.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/VAD/VadManager.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/RandomValues.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using sonavex::VadConfig;
using sonavex::VadManager;
using sonavex::VadSegment;

constexpr double fileRate = 44'100;
constexpr double engineRate = 16'000;

bool run(const std::vector<std::string>& command) {
    const auto child = testsupport::spawnChild(command);
    return child && testsupport::waitForChild(*child) == 0;
}

// Where the samples first and last rise above a whisper, in seconds.
std::pair<double, double> audibleSpan(const std::vector<float>& samples) {
    const auto audible = [](float sample) { return std::abs(sample) > 0.01f; };
    const auto first = std::ranges::find_if(samples, audible);
    const auto last = std::ranges::find_if(samples.rbegin(), samples.rend(), audible);
    return {static_cast<double>(first - samples.begin()) / engineRate,
            static_cast<double>(samples.rend() - last) / engineRate};
}

class VadManagerRealWeightsTest : public ::testing::Test {
  protected:
    VadManagerRealWeightsTest() { sonavex::ModelHub::setOfflineMode(true); }
    ~VadManagerRealWeightsTest() override { sonavex::ModelHub::setOfflineMode(false); }

    // The file's speech segments by way of its per-chunk results.
    std::vector<VadSegment> segmentsOf(const std::filesystem::path& file) {
        const auto results = manager.process(file);
        const auto samples = sonavex::AudioConverter().resampleAudioFile(file);
        EXPECT_EQ(results.size(), (samples.size() + 4095) / 4096);
        return manager.segmentSpeech(results, static_cast<std::int64_t>(samples.size()));
    }

    testsupport::TemporaryDirectory folder;
    const platform::system::ScopedStandardFoldersOverride folders{folder.path()};
    // Loads with the hub offline and nothing cached: only the packaged file can serve.
    VadManager manager{VadConfig{}};
};

TEST_F(VadManagerRealWeightsTest, ASpokenSentenceIsOneStretchOfSpeechBetweenItsSilences) {
    const auto spoken = folder / "spoken.wav";
    const auto file = folder / "sentence-44k-stereo.wav";
    ASSERT_TRUE(run({"espeak-ng", "-w", spoken.string(),
                     "The quick brown fox jumps over the lazy dog, and then it runs far away."}));
    // A second of silence on each side, at 44.1 kHz in two channels.
    ASSERT_TRUE(
        run({"sox", spoken.string(), "-r", "44100", "-c", "2", file.string(), "pad", "1", "1"}));
    const auto [speechStart, speechEnd] =
        audibleSpan(sonavex::AudioConverter().resampleAudioFile(file));
    ASSERT_GT(speechEnd - speechStart, 2.0);

    const auto segments = segmentsOf(file);

    // The detector answers per chunk of 0.256 s and pads each segment by 0.1 s. The model's
    // state carries speech on for a moment after the voice stops, which may also mark the
    // chunk after the one where it stops (0.8 for this sentence): the segment may end up to two
    // chunks and the padding after the audible end.
    constexpr double chunk = 4096 / engineRate;
    const double padding = sonavex::VadSegmentationConfig{}.speechPadding;
    ASSERT_FALSE(segments.empty());
    EXPECT_GE(segments.front().startTime, speechStart - chunk - padding);
    EXPECT_LE(segments.front().startTime, speechStart + chunk);
    EXPECT_GE(segments.back().endTime, speechEnd - chunk);
    EXPECT_LE(segments.back().endTime, speechEnd + 2 * chunk + padding);
    for (const auto& segment : segments) {
        EXPECT_GT(segment.endTime, speechStart);
        EXPECT_LT(segment.startTime, speechEnd);
    }
}

TEST_F(VadManagerRealWeightsTest, SilenceAndLowNoiseHoldNoSpeech) {
    const auto frames = static_cast<std::size_t>(3 * fileRate);
    const auto noise = testsupport::uniformRandomValues(frames, 11, 0.01f);
    const auto otherNoise = testsupport::uniformRandomValues(frames, 12, 0.01f);
    const std::vector<std::pair<std::string, std::vector<std::vector<float>>>> signals = {
        {"silence.wav", {std::vector<float>(frames), std::vector<float>(frames)}},
        {"noise.wav", {noise, otherNoise}},
    };
    for (const auto& [name, channels] : signals) {
        audiotest::writeWAV(folder / name, fileRate, channels);
        EXPECT_TRUE(segmentsOf(folder / name).empty()) << name;
    }
}

}  // namespace
