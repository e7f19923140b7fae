#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Desktop/AudioCapture/CaptureEngine.h"
#include "Platform/Desktop/AudioCapture/TransportKind.h"

namespace platform::audiocapture {

// Names an input device while it exists; 0 names none.
using DeviceID = std::uint32_t;
// Names a listener or observer so that it can be removed.
using ListenerID = std::uint64_t;

// What the system reports about its devices as a whole.
enum class HardwareEvent {
    // Another device became the default input.
    defaultInputChanged,
    // The sound service restarted: every device and engine made before is gone.
    serviceRestarted,
};

// The machine's audio capture: engines on the default input, and the properties of the
// sound system that a recorder steers (this process's input mute, whether the machine may
// sleep while it captures, the default input and its transport).
//
// Properties are read and written from one thread at a time, never from a listener,
// observer or tap: a call may wait on the sound service. A read answers nothing when the
// property cannot be read, a write false when it could not be written; a write that
// succeeded may still not hold, which only reading it back shows.
//
// Listeners and observers run on the system's event thread. They must return quickly and
// must not call back into the system or its engines (hop to a queue first). Once a removal
// returns, its callback is not called again.
class AudioCaptureSystem {
  public:
    virtual ~AudioCaptureSystem() = default;

    // A new engine on the input that is the default now (or none).
    virtual std::unique_ptr<CaptureEngine> makeEngine() = 0;

    // True mutes every input this process captures (its engines deliver silence), false
    // lets them hear again.
    virtual bool setProcessInputMute(bool muted) = 0;
    virtual std::optional<bool> processInputMute() = 0;

    // Whether the machine may sleep while this process captures.
    virtual bool setSleepingAllowed(bool allowed) = 0;
    virtual std::optional<bool> sleepingAllowed() = 0;

    // The default input device; 0 when there is none.
    virtual std::optional<DeviceID> defaultInputDevice() = 0;
    virtual std::optional<TransportKind> transportKind(DeviceID device) = 0;

    virtual ListenerID addListener(HardwareEvent event, std::function<void()> callback) = 0;
    virtual void removeListener(ListenerID listener) = 0;

    // The callback learns of any engine of this system whose input changed under it (moved
    // to another device, changed format, failed). Such an engine may have stopped
    // capturing; its owner replaces it.
    virtual ListenerID addConfigurationChangeObserver(
        std::function<void(EngineID engine)> callback) = 0;
    virtual void removeConfigurationChangeObserver(ListenerID observer) = 0;
};

}  // namespace platform::audiocapture
