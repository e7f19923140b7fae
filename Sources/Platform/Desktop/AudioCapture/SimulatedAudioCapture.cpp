/*
 * Simulates an audio system in memory: devices, engines, mute state, listeners and scripted
 * failures. The public methods and the engines work on one shared World, which stays alive while
 * an engine still holds it. Methods that change the devices update the World under its mutex,
 * release it, and only then call observers and listeners; deliver() likewise picks the receiving
 * engines under the mutex and runs their taps outside it. Where two locks are needed,
 * callbackMutex or an engine's tapMutex is taken before the World's mutex, and keeping that order
 * avoids deadlocks.
 */
#include "Platform/Desktop/AudioCapture/SimulatedAudioCapture.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform::audiocapture {

namespace {

constexpr std::string_view kSimulatedDomain = "SimulatedAudioCapture";

// Shared by the Engine and the World's list, so that deliver() can keep using it while the Engine
// is being destroyed. The World's mutex guards the fields; changing the tap needs tapMutex as
// well.
struct EngineState {
    EngineID id = 0;
    // The device the engine captures: the default input when it first looked at its input.
    std::optional<DeviceID> device;
    // Cleared by stop() and also from outside, when the device is unplugged, changes format or the
    // service restarts.
    bool running = false;
    // The exact buffer length that deliver() demands while this engine runs with a tap.
    std::uint32_t tapFrames = 0;
    std::shared_ptr<CaptureEngine::TapHandler> tap;
    // Held while the tap runs, so that removing the tap waits for a delivery in progress.
    std::mutex tapMutex;
};

}  // namespace

struct SimulatedAudioCapture::World {
    mutable std::mutex mutex;
    // Signalled when a start begins to be held, when starts are released and when the system is
    // destroyed; both start() and waitForHeldStart() wait on it.
    std::condition_variable changed;
    // Held while listeners, observers and the engine list's callbacks run, so that a
    // removal waits for a call in progress. Recursive: a callback may remove itself.
    std::recursive_mutex callbackMutex;

    std::vector<Device> devices;
    DeviceID defaultDevice = 0;
    bool muted = false;
    bool sleepingAllowed = true;

    bool stalled = false;
    // Stays in force for each later start until it is replaced or cleared.
    std::optional<Error> startFailure;
    bool startsHeld = false;
    // How many start() calls are blocked at the moment, not how many ever were.
    std::size_t heldStarts = 0;
    bool closing = false;
    bool muteWritesFail = false;
    bool muteDoesNotHold = false;
    bool muteReadsFail = false;

    std::size_t startAttempts = 0;
    std::vector<PropertyWrite> writes;

    ListenerID nextListener = 1;
    struct Listener {
        ListenerID id;
        HardwareEvent event;
        std::function<void()> callback;
    };
    std::vector<Listener> listeners;
    struct Observer {
        ListenerID id;
        std::function<void(EngineID)> callback;
    };
    std::vector<Observer> observers;

    EngineID nextEngine = 1;
    std::vector<std::shared_ptr<EngineState>> engines;

    // Call with the mutex held, and keep the pointer no longer than that: adding or erasing a
    // device moves the elements of the vector. Null when the id is not listed, for example after
    // an unplug.
    const Device* device(DeviceID id) const {
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [id](const Device& device) { return device.id == id; });
        return found == devices.end() ? nullptr : &*found;
    }

    // Stops the running engines on the device (every device when 0) and answers their ids.
    std::vector<EngineID> stopEnginesOn(std::optional<DeviceID> device) {
        std::vector<EngineID> stopped;
        for (const auto& engine : engines) {
            // An empty argument matches every running engine; a given id is compared as it is. The
            // caller holds the mutex and passes the returned ids on to
            // notifyConfigurationChanges() after releasing it.
            if (engine->running && (!device || engine->device == *device)) {
                engine->running = false;
                stopped.push_back(engine->id);
            }
        }
        return stopped;
    }

    // Call without the mutex, which the helpers lock for themselves. Engines go one after the
    // other: with engines 1 and 2 and observers A and B the calls are 1 to A, 1 to B, 2 to A, 2 to
    // B.
    void notifyConfigurationChanges(const std::vector<EngineID>& engineIDs) {
        const std::lock_guard calls(callbackMutex);
        for (const EngineID engine : engineIDs) {
            for (const auto& observer : snapshotObservers()) {
                // An earlier callback may have removed this observer since the copy was taken;
                // asking again makes a removal effective at once.
                if (isObserving(observer.id)) {
                    observer.callback(engine);
                }
            }
        }
    }

    void notify(HardwareEvent event) {
        const std::lock_guard calls(callbackMutex);
        // Copied under the mutex and called without it, so that a callback may use the system's
        // own methods, which lock it.
        std::vector<Listener> chosen;
        {
            const std::lock_guard lock(mutex);
            for (const auto& listener : listeners) {
                if (listener.event == event) {
                    chosen.push_back(listener);
                }
            }
        }
        for (const auto& listener : chosen) {
            if (isListening(listener.id)) {
                listener.callback();
            }
        }
    }

    std::vector<Observer> snapshotObservers() {
        const std::lock_guard lock(mutex);
        return observers;
    }
    bool isObserving(ListenerID id) {
        const std::lock_guard lock(mutex);
        return std::any_of(observers.begin(), observers.end(),
                           [id](const Observer& observer) { return observer.id == id; });
    }
    bool isListening(ListenerID id) {
        const std::lock_guard lock(mutex);
        return std::any_of(listeners.begin(), listeners.end(),
                           [id](const Listener& listener) { return listener.id == id; });
    }
};

// An engine bound to the device that was the default input when it first looked at its
// input.
class SimulatedAudioCapture::Engine final : public CaptureEngine {
  public:
    Engine(std::shared_ptr<World> world, std::shared_ptr<EngineState> state)
        : world_(std::move(world)), state_(std::move(state)) {}

    ~Engine() override {
        // Comes first, because it waits for a delivery in progress and takes the World's mutex
        // itself; that mutex is not recursive.
        removeTap();
        const std::lock_guard lock(world_->mutex);
        std::erase(world_->engines, state_);
    }

    EngineID id() const override { return state_->id; }

    // Binds the engine as a side effect: after the first call it stays with that device, whatever
    // becomes the default. When the device is gone the answer is a default-constructed format.
    DeviceFormat inputFormat() override {
        const std::lock_guard lock(world_->mutex);
        const Device* device = world_->device(boundDevice());
        return device == nullptr ? DeviceFormat{} : device->format;
    }

    void installTap(std::uint32_t frameCount, TapHandler handler) override {
        if (frameCount == 0) {
            throw std::invalid_argument("a tap needs buffers of at least one frame");
        }
        // Waits until a running tap has returned, so the old handler is no longer in use when it
        // is replaced. For the same reason a tap must not install or remove a tap on its own
        // engine.
        const std::lock_guard tapLock(state_->tapMutex);
        const std::lock_guard lock(world_->mutex);
        state_->tapFrames = frameCount;
        state_->tap = std::make_shared<TapHandler>(std::move(handler));
    }

    void removeTap() override {
        const std::lock_guard tapLock(state_->tapMutex);
        const std::lock_guard lock(world_->mutex);
        state_->tap.reset();
    }

    void prepare() override {}

    void start() override {
        std::unique_lock lock(world_->mutex);
        // Counted before any check, so held and failing starts are included.
        ++world_->startAttempts;
        if (world_->startsHeld) {
            ++world_->heldStarts;
            world_->changed.notify_all();
            // Gives up the mutex while it waits, so the rest of the simulation can go on.
            // Destroying the system also ends the wait.
            world_->changed.wait(lock, [&] { return !world_->startsHeld || world_->closing; });
            --world_->heldStarts;
        }
        // Read after the hold, so a failure set while the start was blocked still takes effect. It
        // comes before the device is looked up, so such a failure does not bind an engine that has
        // no device yet.
        if (world_->startFailure) {
            throw *world_->startFailure;
        }
        const Device* device = world_->device(boundDevice());
        // Written as a negated comparison so that a NaN sample rate is refused along with zero and
        // negative ones.
        if (device == nullptr || !(device->format.sampleRate > 0) ||
            device->format.channelCount == 0) {
            throw Error(std::string(kSimulatedDomain), 1,
                        {.localizedDescription = "The input device is not available."});
        }
        state_->running = true;
    }

    void stop() override {
        const std::lock_guard lock(world_->mutex);
        state_->running = false;
    }

    bool isRunning() const override {
        const std::lock_guard lock(world_->mutex);
        return state_->running;
    }

  private:
    // With the world's lock held.
    DeviceID boundDevice() {
        // Decided once. If the default is 1 now and 2 later, this engine stays on 1, and deliver()
        // passes it over while 2 is the default. With no default input it binds to 0.
        if (!state_->device) {
            state_->device = world_->defaultDevice;
        }
        return *state_->device;
    }

    std::shared_ptr<World> world_;
    std::shared_ptr<EngineState> state_;
};

SimulatedAudioCapture::SimulatedAudioCapture() : SimulatedAudioCapture(Device{}) {}

SimulatedAudioCapture::SimulatedAudioCapture(Device device) : world_(std::make_shared<World>()) {
    world_->devices.push_back(device);
    world_->defaultDevice = device.id;
}

SimulatedAudioCapture::~SimulatedAudioCapture() {
    const std::lock_guard lock(world_->mutex);
    // Frees threads still blocked in start(); their engines hold the World, so it outlives this
    // object.
    world_->closing = true;
    world_->changed.notify_all();
}

std::unique_ptr<CaptureEngine> SimulatedAudioCapture::makeEngine() {
    auto state = std::make_shared<EngineState>();
    const std::lock_guard lock(world_->mutex);
    state->id = world_->nextEngine++;
    // The list takes a copy of the pointer before the engine takes the original, since the move on
    // the next line leaves state empty.
    world_->engines.push_back(state);
    return std::make_unique<Engine>(world_, std::move(state));
}

bool SimulatedAudioCapture::setProcessInputMute(bool muted) {
    const std::lock_guard lock(world_->mutex);
    const bool succeeded = !world_->muteWritesFail;
    // Failed writes are recorded too, with their result. With muteWritesFail the caller gets false
    // and the value stays; with muteDoesNotHold it gets true and the value still stays, so only a
    // read reveals it.
    world_->writes.push_back({Property::processInputMute, muted, succeeded});
    if (succeeded && !world_->muteDoesNotHold) {
        world_->muted = muted;
    }
    return succeeded;
}

std::optional<bool> SimulatedAudioCapture::processInputMute() {
    const std::lock_guard lock(world_->mutex);
    if (world_->muteReadsFail) {
        return std::nullopt;
    }
    return world_->muted;
}

bool SimulatedAudioCapture::setSleepingAllowed(bool allowed) {
    const std::lock_guard lock(world_->mutex);
    world_->writes.push_back({Property::sleepingAllowed, allowed, true});
    world_->sleepingAllowed = allowed;
    return true;
}

std::optional<bool> SimulatedAudioCapture::sleepingAllowed() {
    const std::lock_guard lock(world_->mutex);
    return world_->sleepingAllowed;
}

std::optional<DeviceID> SimulatedAudioCapture::defaultInputDevice() {
    const std::lock_guard lock(world_->mutex);
    return world_->defaultDevice;
}

std::optional<TransportKind> SimulatedAudioCapture::transportKind(DeviceID device) {
    const std::lock_guard lock(world_->mutex);
    const Device* found = world_->device(device);
    if (found == nullptr) {
        return std::nullopt;
    }
    return found->transport;
}

ListenerID SimulatedAudioCapture::addListener(HardwareEvent event, std::function<void()> callback) {
    const std::lock_guard lock(world_->mutex);
    const ListenerID id = world_->nextListener++;
    world_->listeners.push_back({id, event, std::move(callback)});
    return id;
}

void SimulatedAudioCapture::removeListener(ListenerID listener) {
    // Waits for callbacks running on another thread, so once this returns the listener is not
    // called again. A callback that removes itself passes, because the same thread may lock this
    // mutex twice.
    const std::lock_guard calls(world_->callbackMutex);
    const std::lock_guard lock(world_->mutex);
    std::erase_if(world_->listeners,
                  [listener](const World::Listener& entry) { return entry.id == listener; });
}

ListenerID SimulatedAudioCapture::addConfigurationChangeObserver(
    std::function<void(EngineID engine)> callback) {
    const std::lock_guard lock(world_->mutex);
    const ListenerID id = world_->nextListener++;
    world_->observers.push_back({id, std::move(callback)});
    return id;
}

void SimulatedAudioCapture::removeConfigurationChangeObserver(ListenerID observer) {
    // The same wait as for listeners, here for a round of configuration changes in progress.
    const std::lock_guard calls(world_->callbackMutex);
    const std::lock_guard lock(world_->mutex);
    std::erase_if(world_->observers,
                  [observer](const World::Observer& entry) { return entry.id == observer; });
}

// A device with the same id is replaced, the others stay listed. Engines bound to the previous
// default keep running and get no configuration change; they just receive nothing from deliver()
// while another device is the default.
void SimulatedAudioCapture::swapDefaultDevice(Device device) {
    {
        const std::lock_guard lock(world_->mutex);
        std::erase_if(world_->devices,
                      [&device](const Device& existing) { return existing.id == device.id; });
        world_->devices.push_back(device);
        world_->defaultDevice = device.id;
    }
    world_->notify(HardwareEvent::defaultInputChanged);
}

void SimulatedAudioCapture::unplugDefaultDevice() {
    std::vector<EngineID> stopped;
    {
        const std::lock_guard lock(world_->mutex);
        // Kept in a local, because the default is set to 0 before the engines on the old device
        // are looked for.
        const DeviceID gone = world_->defaultDevice;
        std::erase_if(world_->devices, [gone](const Device& device) { return device.id == gone; });
        world_->defaultDevice = 0;
        stopped = world_->stopEnginesOn(gone);
    }
    // By now the engines are stopped and the default is cleared, so a callback that queries the
    // system sees the state after the unplug. Observers hear of it before the listeners do.
    world_->notifyConfigurationChanges(stopped);
    world_->notify(HardwareEvent::defaultInputChanged);
}

// The device keeps its id, so its engines stay bound and read the new format from inputFormat().
// They are stopped and must be started again; no change of default input is announced.
void SimulatedAudioCapture::changeDefaultFormat(DeviceFormat format) {
    std::vector<EngineID> stopped;
    {
        const std::lock_guard lock(world_->mutex);
        for (auto& device : world_->devices) {
            if (device.id == world_->defaultDevice) {
                device.format = format;
            }
        }
        stopped = world_->stopEnginesOn(world_->defaultDevice);
    }
    world_->notifyConfigurationChanges(stopped);
}

// Unlike the methods above, this leaves the engines running and only reports a change for each of
// them.
void SimulatedAudioCapture::changeConfiguration() {
    std::vector<EngineID> running;
    {
        const std::lock_guard lock(world_->mutex);
        for (const auto& engine : world_->engines) {
            if (engine->running) {
                running.push_back(engine->id);
            }
        }
    }
    world_->notifyConfigurationChanges(running);
}

void SimulatedAudioCapture::restartService() {
    std::vector<EngineID> stopped;
    {
        const std::lock_guard lock(world_->mutex);
        // Stops the running engines on every device, not just on the default one.
        stopped = world_->stopEnginesOn(std::nullopt);
    }
    world_->notifyConfigurationChanges(stopped);
    world_->notify(HardwareEvent::serviceRestarted);
}

// Answers how many taps ran. The checks for all receivers come before the first tap is called, so
// a bad buffer reaches nobody: with taps of 512 and 1024 frames on two running engines, a buffer
// of 512 throws and neither gets it.
std::size_t SimulatedAudioCapture::deliver(const audio::PCMBuffer& buffer) {
    std::vector<std::shared_ptr<EngineState>> receivers;
    bool muted = false;
    {
        const std::lock_guard lock(world_->mutex);
        // Comes before the format checks, so a stalled system ignores even a buffer that would
        // otherwise throw.
        if (world_->stalled) {
            return 0;
        }
        const Device* device = world_->device(world_->defaultDevice);
        if (device == nullptr) {
            return 0;
        }
        const auto& format = buffer.format();
        if (format.sampleRate() != device->format.sampleRate ||
            format.channelCount() != device->format.channelCount ||
            buffer.floatChannelData(0) == nullptr) {
            throw std::invalid_argument("the buffer is not in the default input's format");
        }
        for (const auto& engine : world_->engines) {
            if (engine->running && engine->device == device->id && engine->tap) {
                if (buffer.frameLength() != engine->tapFrames) {
                    throw std::invalid_argument("the buffer is not one tap period long");
                }
                receivers.push_back(engine);
            }
        }
        // Read once for the whole delivery, so the receivers all get the same kind of buffer even
        // if the mute changes meanwhile.
        muted = world_->muted;
    }
    std::optional<audio::PCMBuffer> silence;
    // Muting does not stop the taps: they get a separate buffer of the same format and length, and
    // the caller's buffer is left untouched.
    if (muted) {
        silence = audio::PCMBuffer::make(buffer.format(), buffer.frameLength());
        silence->setFrameLength(buffer.frameLength());
    }
    std::size_t delivered = 0;
    for (const auto& engine : receivers) {
        // Held until the tap has returned, which is what removeTap() waits for. The World's mutex
        // is taken only briefly inside, so the tap itself runs without it.
        const std::lock_guard tapLock(engine->tapMutex);
        std::shared_ptr<CaptureEngine::TapHandler> tap;
        {
            const std::lock_guard lock(world_->mutex);
            // The engine may have been stopped since the receivers were picked, for instance by
            // the tap of an earlier one; it is then skipped and not counted.
            if (!engine->running) {
                continue;
            }
            tap = engine->tap;
        }
        if (tap) {
            (*tap)(silence ? *silence : buffer);
            ++delivered;
        }
    }
    return delivered;
}

void SimulatedAudioCapture::setStalled(bool stalled) {
    const std::lock_guard lock(world_->mutex);
    world_->stalled = stalled;
}

void SimulatedAudioCapture::setStartFailure(std::optional<Error> error) {
    const std::lock_guard lock(world_->mutex);
    world_->startFailure = std::move(error);
}

// Affects starts that begin from now on; each blocks until releaseStarts() or the end of the
// system.
void SimulatedAudioCapture::holdStarts() {
    const std::lock_guard lock(world_->mutex);
    world_->startsHeld = true;
}

void SimulatedAudioCapture::releaseStarts() {
    const std::lock_guard lock(world_->mutex);
    world_->startsHeld = false;
    world_->changed.notify_all();
}

// Returns true at once when a start is already blocked, and false when the limit passes without
// one. This lets a caller act while another thread is known to be inside start().
bool SimulatedAudioCapture::waitForHeldStart(std::chrono::milliseconds safetyLimit) {
    std::unique_lock lock(world_->mutex);
    return world_->changed.wait_for(lock, safetyLimit, [&] { return world_->heldStarts > 0; });
}

void SimulatedAudioCapture::setMuteWritesFail(bool fail) {
    const std::lock_guard lock(world_->mutex);
    world_->muteWritesFail = fail;
}

void SimulatedAudioCapture::setMuteDoesNotHold(bool doesNotHold) {
    const std::lock_guard lock(world_->mutex);
    world_->muteDoesNotHold = doesNotHold;
}

// Touches only processInputMute(); isProcessInputMuted() still gives the real value.
void SimulatedAudioCapture::setMuteReadsFail(bool fail) {
    const std::lock_guard lock(world_->mutex);
    world_->muteReadsFail = fail;
}

std::vector<SimulatedAudioCapture::PropertyWrite> SimulatedAudioCapture::propertyWrites() const {
    const std::lock_guard lock(world_->mutex);
    return world_->writes;
}

void SimulatedAudioCapture::clearPropertyWrites() {
    const std::lock_guard lock(world_->mutex);
    world_->writes.clear();
}

bool SimulatedAudioCapture::isProcessInputMuted() const {
    const std::lock_guard lock(world_->mutex);
    return world_->muted;
}

bool SimulatedAudioCapture::isSleepingAllowed() const {
    const std::lock_guard lock(world_->mutex);
    return world_->sleepingAllowed;
}

std::size_t SimulatedAudioCapture::runningEngineCount() const {
    const std::lock_guard lock(world_->mutex);
    // Counts engines by their flag, so one that was started without a tap is included.
    return static_cast<std::size_t>(
        std::count_if(world_->engines.begin(), world_->engines.end(),
                      [](const auto& engine) { return engine->running; }));
}

std::size_t SimulatedAudioCapture::startAttempts() const {
    const std::lock_guard lock(world_->mutex);
    return world_->startAttempts;
}

}  // namespace platform::audiocapture
