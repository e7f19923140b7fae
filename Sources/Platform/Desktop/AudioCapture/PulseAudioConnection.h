#pragma once

// The connection to the sound server that the PulseAudio capture system and its engines
// share. Only their sources include this header: it brings libpulse with it.

#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Desktop/AudioCapture/AudioCaptureSystem.h"

namespace platform::audiocapture {

// One libpulse context on a threaded main loop, kept connected: when the server goes away
// the connection tries again every second, and a connection made again counts as a service
// restart. Every libpulse object belongs to the main loop's thread; other threads touch
// them only while holding the loop's lock (Lock below). Listener and observer callbacks run
// on the loop's thread with the lock held.
class PulseAudioConnection {
  public:
    // Starts the loop and connects, waiting until the server has answered or refused.
    // Never fails: without a server, the connection keeps trying.
    static std::shared_ptr<PulseAudioConnection> open();
    ~PulseAudioConnection();
    PulseAudioConnection(const PulseAudioConnection&) = delete;
    PulseAudioConnection& operator=(const PulseAudioConnection&) = delete;

    // Holds the loop's lock; on the loop's own thread (where it is always held) it does
    // nothing.
    class Lock {
      public:
        explicit Lock(const PulseAudioConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pa_threaded_mainloop* mainloop_;
        bool locked_;
    };

    // With the lock held:

    // The context when it is connected and ready, otherwise null.
    pa_context* readyContext() const;
    // Waits for the operation to end (or the connection to fail) and releases it. Callbacks
    // that end an operation must call signal(). False for a null operation, or when called
    // on the loop's thread, where waiting could never end.
    bool await(pa_operation* operation) const;
    void signal() const;
    void wait() const;
    bool onLoopThread() const;
    pa_threaded_mainloop* mainloop() const { return mainloop_; }

    // The current default source's name, or nothing when there is none (or no server).
    std::optional<std::string> defaultSourceName() const;

    // The process's input mute as this connection applies it to every record stream.
    bool processMuted() const { return processMuted_; }
    void setProcessMuted(bool muted) { processMuted_ = muted; }
    // The record streams that carry the process mute (they are ready).
    void addRecordStream(pa_stream* stream) { recordStreams_.insert(stream); }
    void removeRecordStream(pa_stream* stream) { recordStreams_.erase(stream); }
    const std::set<pa_stream*>& recordStreams() const { return recordStreams_; }

    ListenerID addListener(HardwareEvent event, std::function<void()> callback);
    void removeListener(ListenerID listener);
    ListenerID addConfigurationChangeObserver(std::function<void(EngineID)> callback);
    void removeConfigurationChangeObserver(ListenerID observer);
    void notifyConfigurationChange(EngineID engine) const;

    EngineID nextEngineID() { return nextEngineID_++; }

  private:
    PulseAudioConnection();

    void connect();
    void scheduleReconnect();
    void contextStateChanged();
    void serverChanged(const pa_server_info* info);
    void notify(HardwareEvent event) const;
    void fetchServerInfo();

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* reconnectTimer_ = nullptr;
    bool closing_ = false;
    bool everReady_ = false;
    // Whether the server's default source is known yet on this connection.
    bool serverKnown_ = false;
    std::string defaultSource_;

    bool processMuted_ = false;
    std::set<pa_stream*> recordStreams_;

    struct Listener {
        ListenerID id;
        HardwareEvent event;
        std::function<void()> callback;
    };
    struct Observer {
        ListenerID id;
        std::function<void(EngineID)> callback;
    };
    std::vector<Listener> listeners_;
    std::vector<Observer> observers_;
    ListenerID nextListenerID_ = 1;
    EngineID nextEngineID_ = 1;
};

}  // namespace platform::audiocapture
