#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Desktop/AudioCapture/PulseAudioCaptureSystem.h"

namespace testsupport {

// Records the sound server's default source (the SoundServer's null-sink monitor, which hears
// everything played) through the desktop library's capture, keeping the first channel. Header
// only: the test programs that use it link the desktop library.
class MonitorRecording {
  public:
    static constexpr std::uint32_t kBufferFrames = 1024;

    // Starts recording and waits until the first buffers came; ok() tells whether they did.
    MonitorRecording() : engine_(system_.makeEngine()) {
        engine_->installTap(kBufferFrames, [this](const platform::audio::PCMBuffer& buffer) {
            const std::lock_guard lock(mutex_);
            const float* first = buffer.floatChannelData(0);
            samples_.insert(samples_.end(), first, first + buffer.frameLength());
            changed_.notify_all();
        });
        engine_->start();
        ok_ = waitForSamples(2 * kBufferFrames);
    }
    ~MonitorRecording() { engine_->stop(); }
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    bool ok() const { return ok_; }
    double sampleRate() { return engine_->inputFormat().sampleRate; }

    std::size_t size() const {
        const std::lock_guard lock(mutex_);
        return samples_.size();
    }
    // Waits, at most 30 s of real time, until `count` samples were recorded in all.
    bool waitForSamples(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return samples_.size() >= count; });
    }
    std::vector<float> samples(std::size_t from = 0) const {
        const std::lock_guard lock(mutex_);
        return {samples_.begin() + static_cast<std::ptrdiff_t>(std::min(from, samples_.size())),
                samples_.end()};
    }

    // The samples from the first to the last one louder than the threshold; empty when none.
    static std::vector<float> loudPart(const std::vector<float>& samples, float threshold) {
        std::size_t first = samples.size();
        std::size_t last = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (std::abs(samples[i]) > threshold) {
                first = std::min(first, i);
                last = i;
            }
        }
        return first <= last && first < samples.size()
                   ? std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(first),
                                        samples.begin() + static_cast<std::ptrdiff_t>(last) + 1)
                   : std::vector<float>{};
    }

    static float peak(const std::vector<float>& samples) {
        float largest = 0;
        for (const float sample : samples) {
            largest = std::max(largest, std::abs(sample));
        }
        return largest;
    }

  private:
    platform::audiocapture::PulseAudioCaptureSystem system_;
    std::unique_ptr<platform::audiocapture::CaptureEngine> engine_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<float> samples_;
    bool ok_ = false;
};

}  // namespace testsupport
