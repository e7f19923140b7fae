#pragma once

#include <cstdint>
#include <functional>

#include "Platform/Audio/PCMBuffer.h"

namespace platform::audiocapture {

// The format an input device delivers. A rate of 0 or no channels means there is no input
// to capture from.
struct DeviceFormat {
    double sampleRate = 0;
    std::uint32_t channelCount = 0;

    bool operator==(const DeviceFormat&) const = default;
};

// Names one engine for as long as the process runs; configuration-change notices carry it.
using EngineID = std::uint64_t;

// Captures one input device: the default input as it was when the engine first looked at
// it. An engine is driven from one thread at a time (its owner's queue); only the tap runs
// elsewhere. After a configuration change (the device went away, moved or changed format)
// the owner throws the engine away and makes a new one.
class CaptureEngine {
  public:
    // Receives each captured buffer, on the capture thread, while the engine runs. The
    // buffer is float32, non-interleaved, in the device's rate and channel count, and holds
    // exactly the frame count the tap was installed with. It is only valid during the call.
    // The handler must not block and must not call back into the engine or its system.
    using TapHandler = std::function<void(const audio::PCMBuffer& buffer)>;

    virtual ~CaptureEngine() = default;

    virtual EngineID id() const = 0;

    // The input's format; rate 0 and no channels when there is no input device.
    virtual DeviceFormat inputFormat() = 0;

    // Replaces any tap. Buffers of `frameCount` frames (more than 0) go to the handler.
    virtual void installTap(std::uint32_t frameCount, TapHandler handler) = 0;
    // Once it returns, the handler is not running and will not be called again.
    virtual void removeTap() = 0;

    // Gets ready to start; cheap when already prepared.
    virtual void prepare() = 0;
    // Starts capturing. Throws platform::Error when the input cannot be started; the engine
    // is then not running. Starting a running engine does nothing.
    virtual void start() = 0;
    // Stops capturing; stopping a stopped engine does nothing.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

}  // namespace platform::audiocapture
