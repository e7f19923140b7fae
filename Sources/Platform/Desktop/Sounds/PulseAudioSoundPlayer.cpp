/*
 * Decodes a sound file completely into interleaved float samples, then plays them through a
 * PulseAudio stream. Opened sounds share one connection, which holds a threaded event loop and a
 * context made on first use. Playing starts a stream from the caller's thread; after that the
 * loop's thread pulls samples through the write callback, drains the stream and releases it. The
 * loop's lock guards the context, the streams and the playback state, and callbacks already run
 * with it held. Failure to open a file gives null, while failure to reach the server makes playing
 * do nothing.
 */
#include "Platform/Desktop/Sounds/PulseAudioSoundPlayer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Desktop/Sounds/SystemSoundFiles.h"

namespace platform::sounds {

// The client's event loop and its one context. Every libpulse object belongs to the loop's
// thread; other threads touch them only while holding the loop's lock.
struct PulseAudioSoundPlayer::Connection {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;

    Connection() : mainloop(pa_threaded_mainloop_new()) {
        if (mainloop == nullptr) {
            throw std::runtime_error("cannot create the sound server's event loop");
        }
        pa_threaded_mainloop_set_name(mainloop, "Talvoro sounds");
        if (pa_threaded_mainloop_start(mainloop) < 0) {
            // The destructor does not run when a constructor throws, so the loop has to be freed
            // here.
            pa_threaded_mainloop_free(mainloop);
            throw std::runtime_error("cannot start the sound server's event loop");
        }
    }

    ~Connection() {
        // The context must go while the loop still exists, but the lock must be released before
        // the stop: stopping waits for the loop's thread, which needs the lock to finish.
        pa_threaded_mainloop_lock(mainloop);
        dropContext();
        pa_threaded_mainloop_unlock(mainloop);
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Holds the loop's lock for a scope. Must not be used in a libpulse callback: that code runs
    // on the loop's thread, which may not take this lock and already has its protection.
    class Lock {
      public:
        explicit Lock(const Connection& connection) : mainloop_(connection.mainloop) {
            pa_threaded_mainloop_lock(mainloop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(mainloop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pa_threaded_mainloop* mainloop_;
    };

    // With the lock held, off the loop's thread: the context once it is ready, connecting
    // first when there is none or the last one failed (the server went away); null when the
    // server cannot be reached now.
    pa_context* readyContext() {
        if (context != nullptr && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            dropContext();
        }
        if (context == nullptr) {
            context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "Talvoro");
            if (context == nullptr) {
                return nullptr;
            }
            pa_context_set_state_callback(
                context,
                [](pa_context*, void* loop) {
                    // Wakes the wait in readyContext() at each state change. The 0 means the
                    // loop's thread carries on without waiting for the woken thread to accept.
                    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
                },
                mainloop);
            // The session starts the server; a player never spawns one.
            if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
                dropContext();
                return nullptr;
            }
        }
        for (;;) {
            const auto state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                return context;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                dropContext();
                return nullptr;
            }
            // Waiting releases the lock so that the loop's thread can advance the connection, and
            // takes it again before returning. The wake-up may have another cause, so the state is
            // read afresh each time round.
            pa_threaded_mainloop_wait(mainloop);
        }
    }

    void dropContext() {
        if (context == nullptr) {
            return;
        }
        // Detached first so that the disconnect's own state change no longer reaches the callback.
        // Clearing the pointer at the end makes a repeated call harmless and lets readyContext()
        // connect anew.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
};

// One sound's samples, interleaved, and its playback stream while it plays.
class PulseAudioSoundPlayer::Sound final : public PreparedSound {
  public:
    Sound(std::shared_ptr<Connection> connection, pa_sample_spec sampleFormat,
          std::vector<float> samples)
        : connection_(std::move(connection)),
          sampleFormat_(sampleFormat),
          samples_(std::move(samples)) {}

    ~Sound() override {
        // The lock ends with this body, before the members are destroyed. If this sound holds the
        // last reference to the connection, the loop is therefore stopped with the lock released.
        const Connection::Lock lock(*connection_);
        stop();
    }

    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    void setVolume(float volume) override {
        const Connection::Lock lock(*connection_);
        // Clamping alone would let NaN through. So 1.5 becomes 1 and -0.2 becomes 0, while NaN and
        // both infinities become 0, which is silence.
        volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    }

    float volume() const override {
        const Connection::Lock lock(*connection_);
        return volume_;
    }

    void prepareToPlay() override {
        const Connection::Lock lock(*connection_);
        // Blocks until the connection is ready or has failed, so that a later play() need not wait
        // for it. The result is ignored because play() asks again.
        connection_->readyContext();
    }

    void play() override {
        const Connection::Lock lock(*connection_);
        // Playing again restarts the sound from its beginning, since one sound has at most one
        // current stream.
        stop();
        pa_context* context = connection_->readyContext();
        if (context == nullptr) {
            return;
        }
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
        stream_ = pa_stream_new_with_proplist(context, "Talvoro sound", &sampleFormat_, nullptr,
                                              properties);
        pa_proplist_free(properties);
        if (stream_ == nullptr) {
            return;
        }
        written_ = 0;
        // Fixed for the whole playback: a setVolume() call made meanwhile takes effect at the next
        // play().
        playingVolume_ = volume_;
        pa_stream_set_write_callback(
            stream_,
            [](pa_stream* stream, std::size_t bytes, void* self) {
                static_cast<Sound*>(self)->write(stream, bytes);
            },
            this);
        pa_stream_set_state_callback(
            stream_,
            [](pa_stream* stream, void* self) {
                if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
                    static_cast<Sound*>(self)->ended(stream);
                }
            },
            this);
        // The null device and buffer attributes leave the choice of output and buffering to the
        // server. Samples are sent later, when the write callback is asked for them.
        if (pa_stream_connect_playback(stream_, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr,
                                       nullptr) < 0) {
            stop();
        }
    }

  private:
    // On the loop's thread: the server asks for up to `bytes` more.
    void write(pa_stream* stream, std::size_t bytes) {
        if (stream != stream_) {
            return;
        }
        std::size_t remaining = (samples_.size() - written_) * sizeof(float);
        while (bytes > 0 && remaining > 0) {
            void* data = nullptr;
            std::size_t size = std::min(bytes, remaining);
            // On input, size is the amount wanted; on return it is what the buffer holds, which
            // may differ, hence the second clamp below.
            if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) {
                return;
            }
            size = std::min({size, bytes, remaining});
            // Whole frames only, so that channels stay in step.
            const std::size_t frameBytes = sizeof(float) * sampleFormat_.channels;
            // With two channels a frame is 8 bytes, so 1021 bytes are cut to 1016: 254 samples, or
            // 127 frames.
            size -= size % frameBytes;
            if (size == 0) {
                // A buffer obtained from begin_write has to be either written or cancelled.
                pa_stream_cancel_write(stream);
                return;
            }
            const std::size_t count = size / sizeof(float);
            auto* out = static_cast<float*>(data);
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = samples_[written_ + i] * playingVolume_;
            }
            if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                return;
            }
            written_ += count;
            bytes -= size;
            remaining -= size;
        }
        // The check on drain_ keeps a second drain from being issued while one is pending.
        if (written_ == samples_.size() && drain_ == nullptr) {
            // All handed over: let it play out, then let the stream go.
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            drain_ = pa_stream_drain(
                stream,
                [](pa_stream* drained, int, void* self) {
                    static_cast<Sound*>(self)->drained(drained);
                },
                this);
        }
    }

    // On the loop's thread: the drain finished, so the stream has played out. The finished
    // operation is only let go, not cancelled from within its own callback.
    void drained(pa_stream* stream) {
        if (stream != stream_) {
            return;
        }
        if (drain_ != nullptr) {
            pa_operation_unref(drain_);
            // Cleared before stop(), which would otherwise cancel the operation whose callback is
            // running.
            drain_ = nullptr;
        }
        stop();
    }

    // On the loop's thread: the stream failed or was ended by the server.
    void ended(pa_stream* stream) {
        if (stream == stream_) {
            stop();
        }
    }

    // With the lock held: ends the playback, if any.
    void stop() {
        // The drain callback carries a pointer to this sound, so it is cancelled before anything
        // else goes. With the two stream callbacks cleared below, nothing on the loop can reach
        // the sound afterwards, which the destructor relies on.
        if (drain_ != nullptr) {
            pa_operation_cancel(drain_);
            pa_operation_unref(drain_);
            drain_ = nullptr;
        }
        if (stream_ == nullptr) {
            return;
        }
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        // A stream that has failed or ended, as when ended() calls this, has nothing left to
        // disconnect and is only unreferenced.
        if (pa_stream_get_state(stream_) == PA_STREAM_READY ||
            pa_stream_get_state(stream_) == PA_STREAM_CREATING) {
            pa_stream_disconnect(stream_);
        }
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    std::shared_ptr<Connection> connection_;
    const pa_sample_spec sampleFormat_;
    const std::vector<float> samples_;
    // Under the loop's lock.
    float volume_ = 1;
    float playingVolume_ = 1;
    pa_stream* stream_ = nullptr;
    pa_operation* drain_ = nullptr;
    // Counts samples across all channels, not frames or bytes; it is the index in samples_ of the
    // next one to send.
    std::size_t written_ = 0;
};

PulseAudioSoundPlayer::PulseAudioSoundPlayer() : connection_(std::make_shared<Connection>()) {}

PulseAudioSoundPlayer::~PulseAudioSoundPlayer() = default;

std::unique_ptr<PreparedSound> PulseAudioSoundPlayer::openSystemSound(std::string_view name) {
    const auto file = systemSoundFile(name);
    return file ? openFile(*file) : nullptr;
}

std::unique_ptr<PreparedSound> PulseAudioSoundPlayer::openFile(const std::filesystem::path& file) {
    try {
        auto audio = audio::AudioFile::open(file);
        const auto& format = audio.processingFormat();
        // The channel limit is checked before the count is narrowed to eight bits below, where a
        // larger number could wrap into a plausible one.
        if (audio.length() <= 0 || format.channelCount() > PA_CHANNELS_MAX) {
            return nullptr;
        }
        pa_sample_spec sampleFormat{};
        sampleFormat.format = PA_SAMPLE_FLOAT32NE;
        sampleFormat.rate = static_cast<std::uint32_t>(std::lround(format.sampleRate()));
        sampleFormat.channels = static_cast<std::uint8_t>(format.channelCount());
        if (pa_sample_spec_valid(&sampleFormat) == 0) {
            return nullptr;
        }
        std::vector<float> samples;
        samples.reserve(static_cast<std::size_t>(audio.length()) * format.channelCount());
        // Caps the decoding buffer at 65536 frames. A file of 100000 frames thus needs at least
        // two reads, plus a last one that yields no frames and ends the loop.
        auto chunk = audio::PCMBuffer::make(format, std::min<std::int64_t>(audio.length(), 65536));
        if (!chunk) {
            return nullptr;
        }
        for (;;) {
            audio.read(*chunk);
            const std::uint32_t frames = chunk->frameLength();
            if (frames == 0) {
                break;
            }
            for (std::uint32_t frame = 0; frame < frames; ++frame) {
                for (std::uint32_t channel = 0; channel < format.channelCount(); ++channel) {
                    // Turns separate channel arrays into interleaved order: in stereo, frame 3 of
                    // channel 1 lands at index 3 * 2 + 1 = 7.
                    samples.push_back(chunk->floatChannelData(channel)[frame]);
                }
            }
        }
        // The reported length was positive, yet decoding may still have produced no frames.
        if (samples.empty()) {
            return nullptr;
        }
        return std::make_unique<Sound>(connection_, sampleFormat, std::move(samples));
    } catch (const std::exception&) {
        // Unreadable, or not audio: that sound stays silent.
        return nullptr;
    }
}

}  // namespace platform::sounds
