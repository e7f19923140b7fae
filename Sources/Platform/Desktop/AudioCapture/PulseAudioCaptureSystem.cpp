/*
 * Answers questions about the machine's audio input and makes engines, all over one shared
 * connection to the PulseAudio server. Server queries are asynchronous: a method sends a request
 * with a small reply struct on its own stack and waits on the connection, while a callback fills
 * the struct and signals. No answer at all is kept apart from an answer without a result. The
 * process mute lives in the connection, where engines read it when they start a stream.
 */
#include "Platform/Desktop/AudioCapture/PulseAudioCaptureSystem.h"

#include <string>
#include <utility>
#include <vector>

#include "Platform/Desktop/AudioCapture/PulseAudioCaptureEngine.h"
#include "Platform/Desktop/AudioCapture/PulseAudioConnection.h"
#include "Platform/Desktop/AudioCapture/PulseAudioTransport.h"

namespace platform::audiocapture {

namespace {

struct SourceIndex {
    const PulseAudioConnection* connection;
    std::optional<std::uint32_t> index;
};

struct SourceFacts {
    const PulseAudioConnection* connection;
    std::optional<PulseAudioSourceFacts> facts;
};

struct Confirmation {
    const PulseAudioConnection* connection;
    bool succeeded = false;
};

struct StreamMute {
    const PulseAudioConnection* connection;
    std::optional<bool> muted;
};

// Copies the list, since PulseAudio lends it only for the length of the callback. pa_proplist_gets
// gives null for a value that isn't text, and such an entry is left out.
std::map<std::string, std::string> properties(const pa_proplist* list) {
    std::map<std::string, std::string> result;
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(list, &state)) {
        if (const char* value = pa_proplist_gets(list, key)) {
            result.emplace(key, value);
        }
    }
    return result;
}

}  // namespace

PulseAudioCaptureSystem::PulseAudioCaptureSystem() : connection_(PulseAudioConnection::open()) {}

PulseAudioCaptureSystem::~PulseAudioCaptureSystem() = default;

bool PulseAudioCaptureSystem::isConnected() const {
    const PulseAudioConnection::Lock lock(*connection_);
    return connection_->readyContext() != nullptr;
}

// The lock covers only taking the number; the engine asks the server later, when its input is
// first looked at. It shares ownership of the connection, so it may outlive this object.
std::unique_ptr<CaptureEngine> PulseAudioCaptureSystem::makeEngine() {
    EngineID id = 0;
    {
        const PulseAudioConnection::Lock lock(*connection_);
        id = connection_->nextEngineID();
    }
    return std::make_unique<PulseAudioCaptureEngine>(connection_, id);
}

bool PulseAudioCaptureSystem::setProcessInputMute(bool muted) {
    const PulseAudioConnection::Lock lock(*connection_);
    pa_context* context = connection_->readyContext();
    if (context == nullptr) {
        return false;
    }
    // Remembered before any stream is asked, so that one started later begins in this state. With
    // no stream recording nothing more is needed, and the result is true.
    connection_->setProcessMuted(muted);
    bool confirmed = true;
    // A copy: a stream that fails while we wait leaves the set.
    const std::vector<pa_stream*> streams(connection_->recordStreams().begin(),
                                          connection_->recordStreams().end());
    for (pa_stream* stream : streams) {
        Confirmation reply{connection_.get()};
        const bool answered = connection_->await(pa_context_set_source_output_mute(
            context, pa_stream_get_index(stream), muted ? 1 : 0,
            [](pa_context*, int success, void* data) {
                auto& answer = *static_cast<Confirmation*>(data);
                answer.succeeded = success != 0;
                answer.connection->signal();
            },
            &reply));
        // One failure doesn't end the loop: the remaining streams are still asked, and the result
        // is true only if each one confirmed.
        confirmed = confirmed && answered && reply.succeeded;
    }
    return confirmed;
}

std::optional<bool> PulseAudioCaptureSystem::processInputMute() {
    const PulseAudioConnection::Lock lock(*connection_);
    pa_context* context = connection_->readyContext();
    if (context == nullptr) {
        return std::nullopt;
    }
    // With no stream to ask about, the answer is the state the next one will start in.
    if (connection_->recordStreams().empty()) {
        return connection_->processMuted();
    }
    // The server is asked because a stream's mute can also be changed from outside this process.
    // One muted and one unmuted stream give false, since some input is still heard; a stream that
    // can't be read leaves the whole question unanswered.
    bool allMuted = true;
    const std::vector<pa_stream*> streams(connection_->recordStreams().begin(),
                                          connection_->recordStreams().end());
    for (pa_stream* stream : streams) {
        StreamMute reply{connection_.get(), std::nullopt};
        const bool answered = connection_->await(pa_context_get_source_output_info(
            context, pa_stream_get_index(stream),
            [](pa_context*, const pa_source_output_info* info, int, void* data) {
                auto& answer = *static_cast<StreamMute*>(data);
                if (info != nullptr) {
                    answer.muted = info->mute != 0;
                }
                answer.connection->signal();
            },
            &reply));
        if (!answered || !reply.muted) {
            return std::nullopt;
        }
        allMuted = allMuted && *reply.muted;
    }
    return allMuted;
}

bool PulseAudioCaptureSystem::setSleepingAllowed(bool allowed) {
    const PulseAudioConnection::Lock lock(*connection_);
    sleepingAllowed_ = allowed;
    return true;
}

std::optional<bool> PulseAudioCaptureSystem::sleepingAllowed() {
    const PulseAudioConnection::Lock lock(*connection_);
    return sleepingAllowed_;
}

// An empty result means the server couldn't be asked; 0 means it answered but has no usable
// default.
std::optional<DeviceID> PulseAudioCaptureSystem::defaultInputDevice() {
    const PulseAudioConnection::Lock lock(*connection_);
    pa_context* context = connection_->readyContext();
    if (context == nullptr) {
        return std::nullopt;
    }
    const auto name = connection_->defaultSourceName();
    if (!name) {
        return DeviceID{0};
    }
    SourceIndex reply{connection_.get(), std::nullopt};
    const bool answered = connection_->await(pa_context_get_source_info_by_name(
        context, name->c_str(),
        [](pa_context*, const pa_source_info* info, int, void* data) {
            auto& answer = *static_cast<SourceIndex*>(data);
            if (info != nullptr) {
                answer.index = info->index;
            }
            answer.connection->signal();
        },
        &reply));
    if (!answered) {
        return std::nullopt;
    }
    // A default that names a source which is gone is no default.
    return reply.index ? *reply.index + 1 : DeviceID{0};
}

// Undoes the shift made in defaultInputDevice, which adds 1 because PulseAudio numbers sources
// from 0, while 0 here names no device: source 0 is device 1. Device 0 is turned away first, as 0
// - 1 would wrap to 4294967295.
std::optional<TransportKind> PulseAudioCaptureSystem::transportKind(DeviceID device) {
    if (device == 0) {
        return std::nullopt;
    }
    const PulseAudioConnection::Lock lock(*connection_);
    pa_context* context = connection_->readyContext();
    if (context == nullptr) {
        return std::nullopt;
    }
    SourceFacts reply{connection_.get(), std::nullopt};
    const bool answered = connection_->await(pa_context_get_source_info_by_index(
        context, device - 1,
        [](pa_context*, const pa_source_info* info, int, void* data) {
            auto& answer = *static_cast<SourceFacts*>(data);
            if (info != nullptr) {
                PulseAudioSourceFacts facts;
                facts.properties = properties(info->proplist);
                // A source may have no ports at all, and then no port name is set.
                if (info->active_port != nullptr && info->active_port->name != nullptr) {
                    facts.activePort = info->active_port->name;
                }
                // A monitor source carries what a sink plays; a real input belongs to no sink and
                // has PA_INVALID_INDEX here.
                facts.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
                facts.isNetwork = (info->flags & PA_SOURCE_NETWORK) != 0;
                answer.facts = std::move(facts);
            }
            answer.connection->signal();
        },
        &reply));
    if (!answered || !reply.facts) {
        return std::nullopt;
    }
    // Qualified, because the member of the same name hides the free function that does the
    // classifying.
    return audiocapture::transportKind(*reply.facts);
}

ListenerID PulseAudioCaptureSystem::addListener(HardwareEvent event,
                                                std::function<void()> callback) {
    const PulseAudioConnection::Lock lock(*connection_);
    return connection_->addListener(event, std::move(callback));
}

void PulseAudioCaptureSystem::removeListener(ListenerID listener) {
    const PulseAudioConnection::Lock lock(*connection_);
    connection_->removeListener(listener);
}

// Engines report through notifyConfigurationChange on the shared connection, so observers are kept
// there and not with each engine.
ListenerID PulseAudioCaptureSystem::addConfigurationChangeObserver(
    std::function<void(EngineID engine)> callback) {
    const PulseAudioConnection::Lock lock(*connection_);
    return connection_->addConfigurationChangeObserver(std::move(callback));
}

void PulseAudioCaptureSystem::removeConfigurationChangeObserver(ListenerID observer) {
    const PulseAudioConnection::Lock lock(*connection_);
    connection_->removeConfigurationChangeObserver(observer);
}

}  // namespace platform::audiocapture
