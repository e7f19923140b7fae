// The recorder on the real sound server: a private PulseAudio daemon whose null sink's
// monitor is the microphone, and a tone played into the sink.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/DSP/VectorRMS.h"
#include "Platform/Desktop/AudioCapture/PulseAudioCaptureSystem.h"
#include "TalvoroKit/AudioRecorder.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/SoundServer.h"

namespace talvoro::kit {
namespace {

// The server runs in real time: waits are for what it delivers, each bounded so that a
// fault fails the test instead of hanging it.
constexpr auto kSafetyLimit = std::chrono::seconds(30);

// Counts the converted chunks the recorder reports from the capture thread.
class ChunkCount {
  public:
    std::function<void(float)> callback() {
        return [this](float) {
            const std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    int count() const {
        const std::lock_guard lock(mutex_);
        return count_;
    }
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kSafetyLimit, [&] { return count_ >= count; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

std::vector<float> loudPart(const std::vector<float>& samples, float threshold) {
    const auto loud = [threshold](float s) { return std::abs(s) > threshold; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return first < last ? std::vector<float>(first, last) : std::vector<float>{};
}

TEST(AudioRecorderPulseAudioTest, RecordsAPlayedToneAs16kHzMono) {
    testsupport::SoundServer server;
    if (!server.start()) {
        GTEST_SKIP() << "No sound server can run here: " << server.failure();
    }
    // The tone in both channels of the 48 kHz stereo sink.
    const auto tone = audiotest::sine(440, 48000, 72000, 0.5f);
    const auto file = server.folder() / "tone.wav";
    audiotest::writeWAV(file, 48000, {tone, tone});

    auto system = std::make_shared<platform::audiocapture::PulseAudioCaptureSystem>();
    auto mainQueue = std::make_shared<platform::concurrency::MainQueue>();
    AudioRecorder recorder(system, mainQueue);
    ChunkCount chunks;
    std::vector<AudioRecorder::LiveInfo> lives;
    recorder.onLevel = chunks.callback();
    recorder.onLive = [&lives](const AudioRecorder::LiveInfo& info) { lives.push_back(info); };

    const auto generation = recorder.start();
    ASSERT_TRUE(chunks.waitFor(5));
    ASSERT_TRUE(server.startPlaying(file));
    ASSERT_TRUE(server.finishPlaying());
    // The player ends once the server has its audio; the monitor still has to pass it on.
    ASSERT_TRUE(chunks.waitFor(chunks.count() + 30));
    const auto recording = recorder.stop();
    EXPECT_FALSE(recording.interrupted);

    const auto heard = loudPart(recording.samples, 0.05f);
    ASSERT_GT(heard.size(), 16000u) << recording.samples.size() << " samples recorded";
    EXPECT_NEAR(audiotest::estimatedFrequency(heard, 16000), 440, 2);
    const std::vector<float> middle(heard.begin() + heard.size() / 4,
                                    heard.end() - heard.size() / 4);
    EXPECT_NEAR(platform::dsp::rootMeanSquare(middle), 0.5f / std::sqrt(2.0f), 0.02f);
    EXPECT_NEAR(*std::max_element(middle.begin(), middle.end()), 0.5f, 0.03f);
    // Seconds of tone at 16 kHz: a third of the frames played.
    EXPECT_NEAR(static_cast<double>(heard.size()), 24000, 400);

    mainQueue->runUntilIdle();
    ASSERT_EQ(lives.size(), 1u);
    EXPECT_EQ(lives[0].recording, generation);
    EXPECT_FALSE(lives[0].warm);
    // A monitor is no wired microphone: it is let go after the recording.
    ASSERT_TRUE(recorder.drainQueue());
}

}  // namespace
}  // namespace talvoro::kit
