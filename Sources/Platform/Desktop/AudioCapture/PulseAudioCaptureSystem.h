#pragma once

#include <memory>
#include <optional>

#include "Platform/Desktop/AudioCapture/AudioCaptureSystem.h"

namespace platform::audiocapture {

class PulseAudioConnection;

// Audio capture through the session's PulseAudio server (or a server that speaks its
// protocol, such as PipeWire's), found the way libpulse finds it; the server is never
// spawned. How the system's notions map onto the server's:
// - The default input is the server's default source; its rate and channel count are the
//   device format. A device's id is its source index plus one (0 names none).
// - The process input mute is a flag of ours applied to every record stream we hold: new
//   streams start muted or not by it, a write sets it on each running stream and succeeds
//   when the server confirmed every one, and a read asks the server for our streams' mute
//   (muted when all are), or answers the flag when no stream runs.
// - Whether the machine may sleep has no counterpart on the server: its value is only kept.
// - Default-input changes come from the server's change events.
// - A connection that was lost and made again is a service restart; while there is none the
//   system tries again every second.
// - An engine's stream moved to another source, or failed, is a configuration change.
// - The transport comes from the source's properties (see PulseAudioTransport.h).
// Without a server, reads answer nothing, writes fail and engines fail to start.
class PulseAudioCaptureSystem final : public AudioCaptureSystem {
  public:
    // Connects at once and waits for the server's first answer.
    PulseAudioCaptureSystem();
    ~PulseAudioCaptureSystem() override;

    // Whether the server is connected now.
    bool isConnected() const;

    std::unique_ptr<CaptureEngine> makeEngine() override;
    bool setProcessInputMute(bool muted) override;
    std::optional<bool> processInputMute() override;
    bool setSleepingAllowed(bool allowed) override;
    std::optional<bool> sleepingAllowed() override;
    std::optional<DeviceID> defaultInputDevice() override;
    std::optional<TransportKind> transportKind(DeviceID device) override;
    ListenerID addListener(HardwareEvent event, std::function<void()> callback) override;
    void removeListener(ListenerID listener) override;
    ListenerID addConfigurationChangeObserver(
        std::function<void(EngineID engine)> callback) override;
    void removeConfigurationChangeObserver(ListenerID observer) override;

  private:
    std::shared_ptr<PulseAudioConnection> connection_;
    bool sleepingAllowed_ = true;
};

}  // namespace platform::audiocapture
