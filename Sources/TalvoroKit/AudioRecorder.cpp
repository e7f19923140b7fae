/*
 * Turns what an input device delivers into 16 kHz mono samples, through three parties that meet in
 * one locked struct. The owner's thread opens and closes recordings by changing that struct and
 * posting follow-up work; the serial queue mutes, starts, stops and replaces the engine; the tap
 * converts buffers and appends them if the struct still allows it. The queue keeps its own view of
 * whether a recording is on, so a quick stop and start is settled when its tasks run, not when
 * they are posted. Changes at rest end in reconcile(), which compares the wish for a warm input
 * with what is running.
 */
#include "TalvoroKit/AudioRecorder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "Platform/DSP/VectorRMS.h"
#include "TalvoroKit/AudioAnalysis.h"

namespace talvoro::kit {

using platform::audio::AudioFormat;
using platform::audio::CommonFormat;
using platform::audio::ConverterInput;
using platform::audio::ConverterInputStatus;
using platform::audio::ConverterOutputStatus;
using platform::audio::PCMBuffer;
using platform::audio::SampleRateConverter;
using platform::audiocapture::EngineID;
using platform::audiocapture::HardwareEvent;
using platform::log::LogType;
using Clock = platform::time::Clock;

namespace {

constexpr double kTargetRate = 16000;
// A requested size only: handleTap() works from the frame length each buffer really has.
constexpr std::uint32_t kTapFrames = 1024;
// Room beyond what the rates predict, for the resampler's uneven output.
constexpr double kOutputSlack = 32;
// With a check every 5 s and a limit of 3 s, a stall is noticed roughly 3 to 8 s after the last
// buffer: one that is 2.9 s old at one check is found at the next, at 7.9 s.
constexpr auto kWatchdogInterval = std::chrono::seconds(5);
// Longer without a buffer than this, and the input counts as stalled.
constexpr double kStallSeconds = 3;
constexpr auto kRewarmDelay = std::chrono::seconds(1);
// Together with the limit below: three failures within 60 s end the attempts to keep the input
// warm until the oldest of them has aged out.
constexpr double kWarmFailureWindow = 60;
constexpr std::size_t kWarmFailureLimit = 3;

// Negative when `to` lies before `from`.
double secondsBetween(Clock::TimePoint from, Clock::TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

// `error` must hold an exception, since rethrowing a null pointer is undefined. Rethrowing is the
// way to reach the message of an exception known only by its pointer.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown error";
    }
}

// The transports that may be held open between recordings: wired, local devices. Wireless
// headsets, network and virtual devices never are.
bool isWarmCapable(platform::audiocapture::TransportKind kind) {
    using platform::audiocapture::TransportKind;
    switch (kind) {
        case TransportKind::builtIn:
        case TransportKind::usb:
        case TransportKind::thunderbolt:
        case TransportKind::pci:
        case TransportKind::fireWire:
        case TransportKind::displayPort:
        case TransportKind::hdmi:
        case TransportKind::avb:
            return true;
        default:
            return false;
    }
}

// Called while the recorder's members are initialised, so a format that can't be made surfaces as
// an exception from the constructor.
AudioFormat monoTarget() {
    return AudioFormat::make(CommonFormat::float32, kTargetRate, 1, false).value();
}

}  // namespace

// Callbacks share ownership of the link, not of the recorder, so the mutex outlives both. The
// mutex isn't recursive: a body run by with() must not call with(), hop() or close() on the same
// link, nor destroy the recorder.
class AudioRecorder::Link {
  public:
    explicit Link(AudioRecorder* recorder) : recorder_(recorder) {}

    // Runs `body` with the recorder while it lives; the recorder's end waits for a call in
    // progress.
    template <typename Body>
    void with(Body&& body) {
        const std::lock_guard lock(mutex_);
        if (recorder_ != nullptr) {
            body(*recorder_);
        }
    }

    // Posts `work` to the recorder's queue while the recorder lives.
    template <typename Work>
    void hop(Work work) {
        // The lock covers only the posting. The posted task may hold a plain reference because the
        // destructor closes the link first and then waits behind whatever was already queued.
        with([&work](AudioRecorder& recorder) {
            recorder.queue_->async([&recorder, work = std::move(work)] { work(recorder); });
        });
    }

    void close() {
        const std::lock_guard lock(mutex_);
        recorder_ = nullptr;
    }

  private:
    std::mutex mutex_;
    AudioRecorder* recorder_;
};

// Setting up and ending ---------------------------------------------------------------

AudioRecorder::AudioRecorder(std::shared_ptr<platform::audiocapture::AudioCaptureSystem> system,
                             std::shared_ptr<platform::concurrency::MainQueue> mainQueue)
    : target_(monoTarget()),
      system_(std::move(system)),
      mainQueue_(std::move(mainQueue)),
      clock_(platform::time::currentClock()),
      link_(std::make_shared<Link>(this)),
      queue_(std::make_unique<platform::time::TimerQueue>("com.ostrelbimna.talvoro.recorder",
                                                          clock_)) {
    // The engine is compared on the queue, where engine_ may be read. An event about an engine
    // other than the current one is ignored.
    configObserver_ = system_->addConfigurationChangeObserver([link = link_](EngineID engine) {
        link->hop([engine](AudioRecorder& recorder) {
            if (recorder.engine_ && recorder.engine_->id() == engine) {
                recorder.restart("Audio configuration changed");
            }
        });
    });
    // listeners_ belongs to the queue, so even the first registration goes there; waiting for it
    // means the listeners are in place when the constructor returns.
    queue_->sync([this] { registerListeners(); });
}

AudioRecorder::~AudioRecorder() {
    // Has to come first: it waits for a tap call in progress, and afterwards no callback can post
    // work behind the final sync below.
    link_->close();
    // Behind the work already on the queue (a start in progress may still set up the watchdog
    // on it): once the timers are cancelled there, nothing is left that uses the queue, and it
    // can go. Resetting it first would leave a handler in progress a null queue to schedule on.
    queue_->sync([this] {
        watchdog_.cancel();
        pendingRewarm_.cancel();
    });
    queue_.reset();
    // With the queue gone and the link closed, this thread is the last user of the queue's members
    // and may touch them directly.
    if (configObserver_) {
        system_->removeConfigurationChangeObserver(*configObserver_);
    }
    for (const auto listener : listeners_) {
        system_->removeListener(listener);
    }
    engine_.reset();
}

bool AudioRecorder::drainQueue(std::chrono::milliseconds safetyLimit) {
    return queue_->drain(safetyLimit);
}

void AudioRecorder::logDefault(const std::string& message) const {
    log_.log(LogType::defaultType, message);
}

void AudioRecorder::logError(const std::string& message) const {
    log_.log(LogType::error, message);
}

// The owner's side ---------------------------------------------------------------------

void AudioRecorder::setKeepWarm(bool keepWarm) {
    // keepWarm_ is the owner's copy and wantWarm_ the queue's, so neither needs a lock. During a
    // recording the reconcile() below returns at once, and the new wish takes effect when
    // finishStop() reconciles.
    if (keepWarm == keepWarm_) {
        return;
    }
    keepWarm_ = keepWarm;
    queue_->async([this, keepWarm] {
        wantWarm_ = keepWarm;
        // A changed wish starts with a clean count, so switching off and on again allows new
        // attempts before the failure window has passed.
        warmFailures_.clear();
        reconcile();
    });
}

std::int64_t AudioRecorder::start() {
    // isRecording_ follows the owner's calls, not the device: after onFailure it is still true,
    // and stop() must be called before a new recording can open.
    if (isRecording_) {
        const std::lock_guard lock(sharedMutex_);
        return shared_.generation;
    }
    isRecording_ = true;
    std::int64_t generation = 0;
    {
        const std::lock_guard lock(sharedMutex_);
        // The first recording gets 1, so neither the initial 0 nor a tap's initial -1 ever names a
        // recording.
        generation = ++shared_.generation;
        shared_.armed = true;
        // Armed but not yet live: buffers of a still muted warm input are dropped until
        // beginRecording() has written the unmute.
        shared_.live = false;
        shared_.announced = false;
        shared_.interrupted = false;
        shared_.requestedAt = now();
        shared_.samples.clear();
    }
    queue_->async([this, generation] { beginRecording(generation); });
    return generation;
}

AudioRecorder::Recording AudioRecorder::stop() {
    if (!isRecording_) {
        return {};
    }
    isRecording_ = false;
    Recording recording;
    {
        // Disarming and taking the samples under one lock makes the cut exact: a buffer that is
        // being converted at this moment fails the second check in handleTap() and is added
        // neither here nor to the next recording.
        const std::lock_guard lock(sharedMutex_);
        shared_.armed = false;
        recording.samples = std::exchange(shared_.samples, {});
        recording.interrupted = shared_.interrupted;
    }
    queue_->async([this] { finishStop(); });
    return recording;
}

std::vector<float> AudioRecorder::samples(std::int64_t from) const {
    const std::lock_guard lock(sharedMutex_);
    const auto count = static_cast<std::int64_t>(shared_.samples.size());
    // With 16000 samples, an index of 12000 yields the last 4000, while 20000 is clamped to 16000
    // and yields none.
    const std::int64_t first = std::clamp<std::int64_t>(from, 0, count);
    return {shared_.samples.begin() + first, shared_.samples.end()};
}

std::vector<float> AudioRecorder::recentSamples(std::int64_t count) const {
    if (count < 0) {
        throw std::invalid_argument("recentSamples needs a count of 0 or more, not " +
                                    std::to_string(count));
    }
    const std::lock_guard lock(sharedMutex_);
    const auto size = static_cast<std::int64_t>(shared_.samples.size());
    return {shared_.samples.end() - std::min(count, size), shared_.samples.end()};
}

std::int64_t AudioRecorder::capturedSampleCount() const {
    const std::lock_guard lock(sharedMutex_);
    return static_cast<std::int64_t>(shared_.samples.size());
}

float AudioRecorder::peakLevelSoFar() const {
    // The analysis runs on a copy, so that the capture thread waits for the lock only while the
    // samples are copied, not while they are measured.
    std::vector<float> copy;
    {
        const std::lock_guard lock(sharedMutex_);
        copy = shared_.samples;
    }
    return AudioAnalysis::peakWindowRMS(copy, static_cast<int>(kTargetRate));
}

// The capture thread ---------------------------------------------------------------------

void AudioRecorder::handleTap(const PCMBuffer& buffer, TapState& tap) {
    const TimePoint arrived = now();
    std::int64_t generation = 0;
    {
        const std::lock_guard lock(sharedMutex_);
        // Noted before the checks below, so that a muted, idle input also counts as delivering for
        // the watchdog.
        shared_.lastBuffer = arrived;
        // A warm, muted input delivers buffers that are simply dropped.
        if (!shared_.armed || !shared_.live) {
            return;
        }
        generation = shared_.generation;
    }
    // A new tap state starts at -1, so its first accepted buffer also passes through here.
    if (tap.generation != generation) {
        // What the converter holds belongs to an earlier recording.
        tap.converter.reset();
        tap.generation = generation;
    }
    // For 1024 frames at 48000 Hz the rates predict 341.3 frames, rounded up to 342, and the slack
    // makes it 374.
    const double capacity =
        std::ceil(kTargetRate / buffer.format().sampleRate() * buffer.frameLength()) + kOutputSlack;
    auto output = PCMBuffer::make(target_, static_cast<std::int64_t>(capacity));
    if (!output) {
        return;
    }
    // The buffer is handed over exactly once; after that the input has nothing now.
    bool fed = false;
    // The converter may ask more than once per call. exchange() returns the old value, so the
    // first request gets the buffer and later ones hear that there is nothing now, which leaves
    // the stream open for the next buffer.
    const auto result = tap.converter.convert(*output, [&buffer, &fed](std::uint32_t) {
        if (std::exchange(fed, true)) {
            return ConverterInput{ConverterInputStatus::noDataNow, nullptr};
        }
        return ConverterInput{ConverterInputStatus::haveData, &buffer};
    });
    // An empty result isn't announced either: the first audio is the first buffer that yields
    // converted frames.
    if (result.status == ConverterOutputStatus::error || result.error ||
        output->frameLength() == 0) {
        return;
    }
    const float* converted = output->floatChannelData(0);
    const std::uint32_t frames = output->frameLength();

    std::optional<LiveInfo> announcement;
    {
        // The lock was released during the conversion, so a stop() or a newer start() may have
        // come in between; the generation tells a new recording from the one this audio belongs
        // to.
        const std::lock_guard lock(sharedMutex_);
        if (shared_.armed && shared_.live && shared_.generation == generation) {
            shared_.samples.insert(shared_.samples.end(), converted, converted + frames);
            if (!shared_.announced) {
                shared_.announced = true;
                // `arrived` was taken before the conversion, so the conversion time isn't counted
                // in the delay to the first audio.
                announcement = LiveInfo{generation, shared_.liveWarm,
                                        secondsBetween(shared_.requestedAt, shared_.liveAt),
                                        secondsBetween(shared_.requestedAt, arrived)};
            }
        }
    }
    if (announcement && onLive) {
        // The callback is copied into the task, which therefore doesn't need the recorder to exist
        // when the main queue gets to it.
        mainQueue_->async([callback = onLive, info = *announcement] { callback(info); });
    }
    // Called without the shared lock but inside the link's, so it must not destroy the recorder. A
    // level can still be sent for a buffer that the check above turned away.
    if (onLevel) {
        onLevel(platform::dsp::rootMeanSquare({converted, frames}));
    }
}

// The engine -----------------------------------------------------------------------------

void AudioRecorder::startEngine() {
    // Expects that no engine is running. An engine stopped by shutDown() is used again; after a
    // device change or a failed start a new one is made.
    if (engineIsStale_ || !engine_) {
        engine_ = system_->makeEngine();
        engineIsStale_ = false;
    }
    const auto device = engine_->inputFormat();
    // Written as a negation so that a NaN rate is refused as well.
    if (!(device.sampleRate > 0) || device.channelCount == 0) {
        throw RecorderError::noInput();
    }
    const auto format =
        AudioFormat::make(CommonFormat::float32, device.sampleRate, device.channelCount, false);
    auto converter =
        format ? SampleRateConverter::make(*format, target_) : std::optional<SampleRateConverter>{};
    if (!converter) {
        throw RecorderError::unsupportedFormat();
    }
    converter->setDownmix(true);
    // A dictation's first word must not wait for the resampler's blocks.
    converter->setLowLatency(true);

    // The converter lives as long as the tap callback that shares it. Each start gets a fresh one,
    // made for the format the device has now.
    auto tap = std::make_shared<TapState>(TapState{std::move(*converter), -1});
    engine_->removeTap();
    engine_->installTap(kTapFrames, [link = link_, tap](const PCMBuffer& buffer) {
        link->with([&](AudioRecorder& recorder) { recorder.handleTap(buffer, *tap); });
    });
    try {
        engine_->prepare();
        engine_->start();
    } catch (...) {
        // The tap must not stay on an engine that didn't start, and marking it stale makes the
        // next attempt build another. engineRunning_ is still false here, so callers see the input
        // as stopped.
        engine_->removeTap();
        engineIsStale_ = true;
        throw;
    }
    engineRunning_ = true;
    {
        const std::lock_guard lock(sharedMutex_);
        // Gives the new engine the full stall time to deliver. With the time of an earlier
        // engine's last buffer, the first check could restart it at once.
        shared_.lastBuffer = now();
    }
    startWatchdog();
}

bool AudioRecorder::writeMute(bool muted) {
    // Reports only whether the write was accepted; where the state matters, callers read it back
    // with processInputMute().
    return system_->setProcessInputMute(muted);
}

void AudioRecorder::shutDown() {
    // The engine is stopped before the mute is cleared, so the idle input isn't heard in between.
    // The engine object is kept for the next start.
    watchdog_.cancel();
    if (engine_) {
        engine_->removeTap();
        engine_->stop();
    }
    engineRunning_ = false;
    writeMute(false);
    system_->processInputMute();
    system_->setSleepingAllowed(false);
}

// Recording on the queue -----------------------------------------------------------------

void AudioRecorder::beginRecording(std::int64_t generation) {
    {
        const std::lock_guard lock(sharedMutex_);
        // A newer start() or a stop() came first.
        if (!shared_.armed || shared_.generation != generation) {
            return;
        }
    }
    // From here on reconcile() leaves the input alone, and restart() knows which generation to
    // mark if it can't resume.
    recordingOnQueue_ = true;
    queueGeneration_ = generation;
    // finishStop() reconciles in any case, so a delayed warm-up has nothing left to do.
    pendingRewarm_.cancel();
    system_->setSleepingAllowed(false);

    bool reusedWarm = false;
    if (engineRunning_) {
        // One property write makes the warm input live. Its buffers are kept from the write
        // on: what the input hears while the write is checked belongs to the recording.
        const bool written = writeMute(false);
        if (written) {
            markLive(generation, true);
        }
        // An unknown state doesn't equal false, so it too leads to a fresh start. Samples kept
        // since the write stay in the recording.
        if (written && system_->processInputMute() == false) {
            reusedWarm = true;
        } else {
            logError("Couldn't unmute the warm input; starting it afresh");
            shutDown();
        }
    }
    if (!reusedWarm) {
        const bool written = writeMute(false);
        if (!written || system_->processInputMute() != false) {
            logError("Couldn't clear the input mute; this recording may be silent");
        }
        // Whatever a new input delivers is this recording's, from its first buffer on, which
        // may come before the start has returned.
        markLive(generation, false);
        try {
            startEngine();
        } catch (...) {
            const auto error = std::current_exception();
            logError("Microphone failed to start: " + describe(error));
            // Cleared before the reconcile() below, which would otherwise return without doing
            // anything.
            recordingOnQueue_ = false;
            {
                const std::lock_guard lock(sharedMutex_);
                // A newer recording may have been opened while the engine was failing; it must
                // stay armed for its own task, which is still queued.
                if (shared_.generation == generation) {
                    shared_.armed = false;
                }
            }
            system_->setSleepingAllowed(true);
            if (onFailure) {
                mainQueue_->async(
                    [callback = onFailure, generation, error] { callback(generation, error); });
            }
            reconcile();
            return;
        }
    }
    const std::lock_guard lock(sharedMutex_);
    if (shared_.generation == generation) {
        // Until now liveAt held the time of markLive(); it moves to the point where the unmute was
        // confirmed or the engine's start returned.
        shared_.liveWarm = reusedWarm;
        // The input is ready now, unless its first audio has already said when.
        if (!shared_.announced) {
            shared_.liveAt = now();
        }
    }
}

void AudioRecorder::markLive(std::int64_t generation, bool warm) {
    const std::lock_guard lock(sharedMutex_);
    if (shared_.generation == generation) {
        shared_.live = true;
        shared_.liveWarm = warm;
        shared_.liveAt = now();
    }
}

// After a stop() followed at once by a start(), this runs with `armed` already true and returns.
// The engine keeps running unmuted, and the next beginRecording() finds it and takes the warm
// path.
void AudioRecorder::finishStop() {
    {
        const std::lock_guard lock(sharedMutex_);
        // A new recording started meanwhile: its input must stay as it is.
        if (shared_.armed) {
            return;
        }
    }
    recordingOnQueue_ = false;
    system_->setSleepingAllowed(true);
    reconcile();
}

// Keeping the input warm -----------------------------------------------------------------

void AudioRecorder::reconcile() {
    if (recordingOnQueue_) {
        return;
    }
    // Four cases: wanted but stopped is warmed up, wanted and running is muted, unwanted and
    // running is shut down, and unwanted and stopped needs nothing.
    if (wantWarm_ && canStayWarm()) {
        if (!engineRunning_) {
            warmUp();
            return;
        }
        const bool written = writeMute(true);
        // An idle input that can't be confirmed as muted is stopped rather than left open.
        if (!(written && system_->processInputMute() == true)) {
            logError("Couldn't mute the warm input; stopping it");
            shutDown();
        }
        return;
    }
    if (engineRunning_) {
        shutDown();
        logDefault("Microphone released");
    }
}

void AudioRecorder::warmUp() {
    // The mute is set and confirmed before the engine starts, so the input never runs audibly
    // outside a recording; without it the engine isn't started at all.
    const bool written = writeMute(true);
    if (!written || system_->processInputMute() != true) {
        logError("Per-process input mute isn't available; the microphone will start on each press");
        noteWarmFailure();
        return;
    }
    try {
        startEngine();
    } catch (...) {
        logError("Couldn't keep the microphone ready: " + describe(std::current_exception()));
        noteWarmFailure();
        return;
    }
    system_->setSleepingAllowed(true);
    logDefault("Microphone ready (running, muted)");
}

bool AudioRecorder::canStayWarm() {
    const auto device = system_->defaultInputDevice();
    // No device, device 0 and an unknown transport all count as unfit for staying warm.
    if (!device || *device == 0) {
        return false;
    }
    const auto transport = system_->transportKind(*device);
    if (!transport || !isWarmCapable(*transport)) {
        return false;
    }
    const TimePoint current = now();
    // With failures at 0, 20 and 50 s, the answer at 55 s is no; at 61 s the first has been
    // dropped, two remain, and warming is allowed again.
    std::erase_if(warmFailures_, [current](TimePoint failure) {
        return secondsBetween(failure, current) > kWarmFailureWindow;
    });
    return warmFailures_.size() < kWarmFailureLimit;
}

void AudioRecorder::noteWarmFailure() {
    // Only counts. No retry is scheduled here; the next reconcile() decides with the updated list.
    warmFailures_.push_back(now());
    if (warmFailures_.size() >= kWarmFailureLimit) {
        logError("The warm microphone keeps failing; starting it on each press instead");
    }
}

// Device changes -------------------------------------------------------------------------

void AudioRecorder::registerListeners() {
    // Old registrations are removed first, so that registering again doesn't deliver each event
    // twice.
    for (const auto listener : listeners_) {
        system_->removeListener(listener);
    }
    listeners_.clear();
    listeners_.push_back(system_->addListener(HardwareEvent::serviceRestarted, [link = link_] {
        link->hop([](AudioRecorder& recorder) {
            recorder.registerListeners();
            recorder.restart("Core Audio restarted");
        });
    }));
    listeners_.push_back(system_->addListener(HardwareEvent::defaultInputChanged, [link = link_] {
        link->hop([](AudioRecorder& recorder) {
            // A running recording goes on until its engine reports a change itself.
            if (recorder.recordingOnQueue_ && recorder.engineRunning_) {
                return;
            }
            recorder.restart("The default microphone changed");
        });
    }));
}

void AudioRecorder::restart(const std::string& reason) {
    logDefault(reason);
    // Set even when nothing is running, so that the next start builds an engine for the new
    // device.
    engineIsStale_ = true;
    if (engineRunning_) {
        watchdog_.cancel();
        engine_->removeTap();
        engine_->stop();
        engineRunning_ = false;
    }
    // The recording goes on under the same generation: it is still armed and live, so the new
    // tap's audio is appended right after the old, and the gap is not filled.
    if (recordingOnQueue_) {
        writeMute(false);
        try {
            startEngine();
        } catch (...) {
            {
                const std::lock_guard lock(sharedMutex_);
                if (shared_.armed && shared_.generation == queueGeneration_) {
                    // The samples so far are kept and the recording stays open until stop(). The
                    // mark also remains if a later device change does bring the input back.
                    shared_.interrupted = true;
                }
            }
            logError("Couldn't resume after a device change: " +
                     describe(std::current_exception()));
            return;
        }
        logDefault("Resumed recording on the new input");
        return;
    }
    if (wantWarm_) {
        // Several changes in quick succession warm up once, a second after the last.
        pendingRewarm_.cancel();
        pendingRewarm_ = queue_->schedule(kRewarmDelay, std::nullopt, [this] {
            pendingRewarm_ = {};
            reconcile();
        });
    }
}

// The watchdog -------------------------------------------------------------------------

void AudioRecorder::startWatchdog() {
    // startEngine() runs again after each restart, so the earlier timer goes first and one check
    // at a time is scheduled.
    watchdog_.cancel();
    watchdog_ = queue_->schedule(kWatchdogInterval, kWatchdogInterval, [this] { watchdogFired(); });
}

void AudioRecorder::watchdogFired() {
    if (!engineRunning_) {
        return;
    }
    if (!recordingOnQueue_) {
        const auto muted = system_->processInputMute();
        // An unknown mute state is treated like an unmuted one while no recording is on.
        if (muted != true) {
            logError("The idle microphone wasn't muted; muting it");
            const bool written = writeMute(true);
            if (!written || system_->processInputMute() != true) {
                shutDown();
                return;
            }
        }
    }
    TimePoint lastBuffer;
    {
        const std::lock_guard lock(sharedMutex_);
        lastBuffer = shared_.lastBuffer;
    }
    if (secondsBetween(lastBuffer, now()) > kStallSeconds) {
        // Stalls while idle count towards the limit, so an input that keeps stalling ends up
        // stopped: restart() stops it, and the delayed reconcile() then finds canStayWarm() false.
        if (!recordingOnQueue_) {
            noteWarmFailure();
        }
        restart("The microphone stopped delivering audio");
    }
}

}  // namespace talvoro::kit
