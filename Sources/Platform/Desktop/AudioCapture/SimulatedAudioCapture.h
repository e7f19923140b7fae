#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Desktop/AudioCapture/AudioCaptureSystem.h"
#include "Platform/Errors/Error.h"

namespace platform::audiocapture {

// A sound system in memory, for tests: input devices with a settable format and transport,
// buffers that the test pushes to the running engines, and faults on demand (a stalled
// device, a swapped or unplugged default, starts that fail or hang, a format change, a mute
// that cannot be written or does not hold, a service restart). Every property write is
// recorded.
//
// Nothing runs on a thread of its own: deliver() runs the taps on the calling thread (it
// plays the capture thread), and listeners and observers run on the thread that caused the
// event (the test's, or an engine owner's for a failure it caused).
class SimulatedAudioCapture final : public AudioCaptureSystem {
  public:
    struct Device {
        DeviceID id = 1;
        DeviceFormat format{48000, 2};
        TransportKind transport = TransportKind::builtIn;
    };

    enum class Property { processInputMute, sleepingAllowed };
    struct PropertyWrite {
        Property property;
        bool value;
        bool succeeded;
        bool operator==(const PropertyWrite&) const = default;
    };

    // Starts with one device, the default input: a built-in 48 kHz stereo one unless given.
    SimulatedAudioCapture();
    explicit SimulatedAudioCapture(Device device);
    ~SimulatedAudioCapture() override;

    // AudioCaptureSystem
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

    // --- The devices ---

    // Plugs the device in (or replaces the one with its id) and makes it the default input;
    // default-input listeners hear of it. Engines on the former default keep running.
    void swapDefaultDevice(Device device);
    // Unplugs the default input: engines on it stop and report a configuration change, and
    // there is no default input any more (default-input listeners hear of it).
    void unplugDefaultDevice();
    // The default input now delivers another format: engines on it stop and report a
    // configuration change.
    void changeDefaultFormat(DeviceFormat format);
    // Reports a configuration change for every running engine, which keep running.
    void changeConfiguration();
    // The sound service goes down and comes back: running engines stop and report a
    // configuration change, then service-restart listeners hear of it.
    void restartService();

    // --- Capture ---

    // Hands the buffer to the tap of every running engine on the default input, as one
    // capture period: silence in its place while this process's input is muted, nothing at
    // all while stalled. The buffer must be float32 non-interleaved in the device's format.
    // Answers how many taps received it.
    std::size_t deliver(const audio::PCMBuffer& buffer);
    // The device delivers nothing while stalled, though its engines run.
    void setStalled(bool stalled);

    // --- Faults ---

    // While set, every engine start fails with the error.
    void setStartFailure(std::optional<Error> error);
    // While held, engine starts block until released (or the system goes away).
    void holdStarts();
    void releaseStarts();
    // Waits until an engine start is blocked by holdStarts(); false after the real-time
    // safety limit, so that a faulty test fails instead of hanging.
    bool waitForHeldStart(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));
    // Writes of the process input mute fail while set.
    void setMuteWritesFail(bool fail);
    // While set, mute writes report success but leave the value as it was.
    void setMuteDoesNotHold(bool doesNotHold);
    // Reads of the process input mute fail while set.
    void setMuteReadsFail(bool fail);

    // --- What happened ---

    std::vector<PropertyWrite> propertyWrites() const;
    void clearPropertyWrites();
    // The values as the system holds them.
    bool isProcessInputMuted() const;
    bool isSleepingAllowed() const;
    std::size_t runningEngineCount() const;
    // Engine starts asked for, successful or not.
    std::size_t startAttempts() const;

  private:
    struct World;
    class Engine;
    std::shared_ptr<World> world_;
};

}  // namespace platform::audiocapture
