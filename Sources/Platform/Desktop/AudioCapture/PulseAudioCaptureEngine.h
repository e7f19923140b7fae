#pragma once

// A capture engine over one PulseAudio record stream. Only the PulseAudio capture system's
// sources include this header: it brings libpulse with it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Desktop/AudioCapture/CaptureEngine.h"
#include "Platform/Desktop/AudioCapture/PulseAudioConnection.h"

namespace platform::audiocapture {

// Records the source that was the server's default when the engine first looked at its
// input, as float32 at the source's own rate and channel count. The stream's audio is cut
// into tap buffers of exactly the tap's frame count, de-interleaved, on the connection's
// loop thread (the capture thread). The stream moved to another source, or failed (the
// source went away, the server went down), is reported as a configuration change.
class PulseAudioCaptureEngine final : public CaptureEngine {
  public:
    PulseAudioCaptureEngine(std::shared_ptr<PulseAudioConnection> connection, EngineID id);
    ~PulseAudioCaptureEngine() override;

    EngineID id() const override { return id_; }
    DeviceFormat inputFormat() override;
    void installTap(std::uint32_t frameCount, TapHandler handler) override;
    void removeTap() override;
    void prepare() override;
    void start() override;
    void stop() override;
    bool isRunning() const override;

  private:
    // With the connection's lock held.
    void resolveSource();
    void streamStateChanged();
    void readAvailable();
    void append(const float* interleaved, std::size_t frames);
    void closeStream();

    std::shared_ptr<PulseAudioConnection> connection_;
    EngineID id_;
    std::optional<std::string> source_;
    DeviceFormat format_;

    pa_stream* stream_ = nullptr;
    bool running_ = false;
    TapHandler tap_;
    std::uint32_t tapFrames_ = 0;
    // The tap buffer being filled, and how many of its frames hold audio.
    std::optional<audio::PCMBuffer> assembly_;
    std::uint32_t filled_ = 0;
};

}  // namespace platform::audiocapture
