/*
 * Records one PulseAudio source and hands its audio on in fixed-size, de-interleaved float
 * buffers. The source and its format are looked up once and kept; start opens a stream on it and
 * waits until that stream is ready or has failed. From then on the connection's loop thread drives
 * the work: readAvailable takes fragments from the stream and append cuts them into tap buffers.
 * The connection's lock guards the state that the owner's thread and the loop thread share, so the
 * private methods and the stream callbacks expect it to be held already.
 */
#include "Platform/Desktop/AudioCapture/PulseAudioCaptureEngine.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Platform/Errors/Error.h"

namespace platform::audiocapture {

namespace {

constexpr std::string_view kPulseAudioDomain = "PulseAudio";

// Without a tap, the server is asked for periods of this many frames.
constexpr std::uint32_t kDefaultPeriodFrames = 1024;

// Adds the library's own text when it has one, as in "The sound server isn't running: Connection
// refused".
Error pulseError(int code, const std::string& what) {
    const char* reason = pa_strerror(code);
    return Error(std::string(kPulseAudioDomain), code,
                 {.localizedDescription =
                      what + (reason != nullptr ? std::string(": ") + reason : std::string())});
}

struct SourceFormat {
    const PulseAudioConnection* connection;
    std::optional<DeviceFormat> format;
};

}  // namespace

PulseAudioCaptureEngine::PulseAudioCaptureEngine(std::shared_ptr<PulseAudioConnection> connection,
                                                 EngineID id)
    : connection_(std::move(connection)), id_(id) {}

PulseAudioCaptureEngine::~PulseAudioCaptureEngine() {
    const PulseAudioConnection::Lock lock(*connection_);
    closeStream();
}

// Fixes the source and its format together on the first lookup that succeeds; later calls return
// at once, so the engine stays with that source even if the default changes. A failed lookup
// leaves both untouched, and the next call tries again.
void PulseAudioCaptureEngine::resolveSource() {
    if (source_) {
        return;
    }
    auto name = connection_->defaultSourceName();
    pa_context* context = connection_->readyContext();
    if (!name || context == nullptr) {
        return;
    }
    SourceFormat reply{connection_.get(), std::nullopt};
    const bool answered = connection_->await(pa_context_get_source_info_by_name(
        context, name->c_str(),
        [](pa_context*, const pa_source_info* info, int, void* data) {
            auto& answer = *static_cast<SourceFormat*>(data);
            // PulseAudio ends a list reply with a call that carries no info; it must not wipe out
            // the format already stored.
            if (info != nullptr) {
                answer.format = DeviceFormat{static_cast<double>(info->sample_spec.rate),
                                             info->sample_spec.channels};
            }
            answer.connection->signal();
        },
        &reply));
    if (answered && reply.format) {
        source_ = std::move(name);
        format_ = *reply.format;
    }
}

DeviceFormat PulseAudioCaptureEngine::inputFormat() {
    const PulseAudioConnection::Lock lock(*connection_);
    resolveSource();
    return format_;
}

void PulseAudioCaptureEngine::installTap(std::uint32_t frameCount, TapHandler handler) {
    // With zero frames the loop in append could never advance.
    if (frameCount == 0) {
        throw std::invalid_argument("a tap needs buffers of at least one frame");
    }
    const PulseAudioConnection::Lock lock(*connection_);
    tap_ = std::move(handler);
    tapFrames_ = frameCount;
    // The old buffer has the old frame count; append makes a new one when audio next arrives. A
    // running stream keeps its period, which append cuts to the new size.
    assembly_.reset();
    filled_ = 0;
}

void PulseAudioCaptureEngine::removeTap() {
    // The tap only runs on the loop thread with the lock held, so holding it here means the
    // tap is not running.
    const PulseAudioConnection::Lock lock(*connection_);
    tap_ = nullptr;
    assembly_.reset();
    filled_ = 0;
}

void PulseAudioCaptureEngine::prepare() {
    const PulseAudioConnection::Lock lock(*connection_);
    resolveSource();
}

bool PulseAudioCaptureEngine::isRunning() const {
    const PulseAudioConnection::Lock lock(*connection_);
    return running_;
}

void PulseAudioCaptureEngine::start() {
    const PulseAudioConnection::Lock lock(*connection_);
    if (running_) {
        return;
    }
    // A stream that failed on its own leaves running_ false but stream_ still set; it is released
    // before another is made.
    closeStream();
    resolveSource();
    pa_context* context = connection_->readyContext();
    if (context == nullptr) {
        throw pulseError(PA_ERR_CONNECTIONREFUSED, "The sound server isn't running");
    }
    if (!source_ || !(format_.sampleRate > 0) || format_.channelCount == 0) {
        throw pulseError(PA_ERR_NOENTITY, "No input device is available");
    }
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format_.sampleRate),
                                static_cast<std::uint8_t>(format_.channelCount)};
    if (format_.channelCount > PA_CHANNELS_MAX || !pa_sample_spec_valid(&sampleFormat)) {
        throw pulseError(PA_ERR_NOTSUPPORTED, "The input's format can't be recorded");
    }
    pa_channel_map channels;
    // Not every channel count has a default layout; the extend variant fills up with auxiliary
    // positions, so that such inputs can still be recorded.
    if (pa_channel_map_init_auto(&channels, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT) ==
        nullptr) {
        pa_channel_map_init_extend(&channels, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
    }
    stream_ = pa_stream_new(context, "Dictation", &sampleFormat, &channels);
    if (stream_ == nullptr) {
        throw pulseError(pa_context_errno(context), "Couldn't create a recording stream");
    }
    pa_stream_set_state_callback(
        stream_,
        [](pa_stream*, void* self) {
            static_cast<PulseAudioCaptureEngine*>(self)->streamStateChanged();
        },
        this);
    pa_stream_set_read_callback(
        stream_,
        [](pa_stream*, std::size_t, void* self) {
            static_cast<PulseAudioCaptureEngine*>(self)->readAvailable();
        },
        this);
    pa_stream_set_moved_callback(
        stream_,
        [](pa_stream*, void* self) {
            auto& engine = *static_cast<PulseAudioCaptureEngine*>(self);
            engine.connection_->notifyConfigurationChange(engine.id_);
        },
        this);

    const std::uint32_t periodFrames = tapFrames_ > 0 ? tapFrames_ : kDefaultPeriodFrames;
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // The period in bytes: 1024 stereo frames of 4-byte floats give 1024 * 8 = 8192.
    attributes.fragsize = periodFrames * static_cast<std::uint32_t>(pa_frame_size(&sampleFormat));
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
    // Starting in the remembered mute state leaves no moment in which a muted process hears audio.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY |
        (connection_->processMuted() ? PA_STREAM_START_MUTED : PA_STREAM_START_UNMUTED));
    if (pa_stream_connect_record(stream_, source_->c_str(), &attributes, flags) < 0) {
        // The code is read first, because closing makes further calls on the context that may
        // replace it.
        const int code = pa_context_errno(context);
        closeStream();
        throw pulseError(code, "Couldn't start recording from " + *source_);
    }
    // streamStateChanged signals on each state change, which wakes this wait. running_ is still
    // false, so a failure here is thrown to the caller and not also reported as a configuration
    // change.
    while (true) {
        const auto state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            const int code = pa_context_errno(context);
            closeStream();
            throw pulseError(code, "Couldn't start recording from " + *source_);
        }
        connection_->wait();
    }
    running_ = true;
    filled_ = 0;
    connection_->addRecordStream(stream_);
}

void PulseAudioCaptureEngine::stop() {
    const PulseAudioConnection::Lock lock(*connection_);
    closeStream();
}

void PulseAudioCaptureEngine::closeStream() {
    running_ = false;
    filled_ = 0;
    if (stream_ == nullptr) {
        return;
    }
    connection_->removeRecordStream(stream_);
    // The callbacks are cleared before the disconnect, so that it can't come back through them as
    // a state change, and none is left pointing at an engine that may be going away.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
        pa_stream_disconnect(stream_);
    }
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseAudioCaptureEngine::streamStateChanged() {
    connection_->signal();
    const auto state = pa_stream_get_state(stream_);
    if (PA_STREAM_IS_GOOD(state) || !running_) {
        return;
    }
    // The source went away or the server did: the stream is dead.
    running_ = false;
    // Only the bookkeeping is undone here; the stream object stays until closeStream releases it,
    // as this runs inside its own callback.
    connection_->removeRecordStream(stream_);
    connection_->notifyConfigurationChange(id_);
}

void PulseAudioCaptureEngine::readAvailable() {
    const std::size_t frameBytes = sizeof(float) * format_.channelCount;
    while (stream_ != nullptr && pa_stream_readable_size(stream_) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes means the stream is empty and there is nothing to drop. A hole has a size but
        // no data, and does have to be dropped.
        if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        // A hole (lost audio) is filled with silence, so that time keeps its length.
        append(static_cast<const float*>(data), bytes / frameBytes);
        // The data is valid only until the drop, so append has to copy it first.
        pa_stream_drop(stream_);
    }
}

// Copies frames into the tap buffer and calls the tap each time it is full; a remainder waits for
// the next fragment. With tapFrames_ 1024 and filled_ 1000, 100 frames give a pass of 24, a tap
// call, then a pass of 76.
void PulseAudioCaptureEngine::append(const float* interleaved, std::size_t frames) {
    if (!tap_ || !running_) {
        return;
    }
    const std::uint32_t channels = format_.channelCount;
    if (!assembly_) {
        const auto format = audio::AudioFormat::make(audio::CommonFormat::float32,
                                                     format_.sampleRate, channels, false);
        if (!format) {
            return;
        }
        assembly_ = audio::PCMBuffer::make(*format, tapFrames_);
        if (!assembly_) {
            return;
        }
        assembly_->setFrameLength(tapFrames_);
    }
    std::size_t consumed = 0;
    while (consumed < frames) {
        const auto count = static_cast<std::uint32_t>(
            std::min<std::size_t>(frames - consumed, tapFrames_ - filled_));
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            float* destination = assembly_->floatChannelData(channel) + filled_;
            if (interleaved == nullptr) {
                std::fill_n(destination, count, 0.0f);
                continue;
            }
            // In stereo, with consumed 24, channel 1 starts at sample 24 * 2 + 1 = 49 and steps by
            // 2.
            const float* source = interleaved + consumed * channels + channel;
            for (std::uint32_t frame = 0; frame < count; ++frame) {
                destination[frame] = source[static_cast<std::size_t>(frame) * channels];
            }
        }
        filled_ += count;
        consumed += count;
        if (filled_ == tapFrames_) {
            // The same buffer is refilled after the call, which is why a handler can't keep it.
            filled_ = 0;
            tap_(*assembly_);
            if (!tap_ || !running_) {
                return;
            }
        }
    }
}

}  // namespace platform::audiocapture
