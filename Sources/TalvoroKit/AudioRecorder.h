#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Audio/AudioFormat.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Audio/SampleRateConverter.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/AudioCapture/AudioCaptureSystem.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/TimerQueue.h"
#include "TalvoroKit/RecorderError.h"

namespace talvoro::kit {

// Captures the default microphone as 16 kHz mono float samples for push-to-talk dictation.
//
// Between dictations the input can be kept running but muted (the warm input), so that a
// key press only has to unmute it and the first word is never lost to the device's start-up.
// Every start() opens a new recording with a new generation number; the capture thread keeps
// only audio of the latest generation, so no audio of one dictation reaches the next, even
// when a stop is followed at once by a start. A device change during a recording resumes it
// on the new default input; a stalled input is noticed by a watchdog and restarted.
//
// Threads: the owner calls start(), stop(), setKeepWarm() and the readers from one thread
// (the main thread). Every engine and device operation runs on the recorder's serial queue
// "com.ostrelbimna.talvoro.recorder", and the capture thread runs the tap. onLevel runs on
// the capture thread and must not block; onLive and onFailure are posted to the main queue.
// Time is read from the platform clock that was current when the recorder was made, which
// also drives the queue's timers.
class AudioRecorder {
  public:
    using RecorderError = kit::RecorderError;

    // What stop() hands over.
    struct Recording {
        std::vector<float> samples;
        // The input was lost during the recording and could not be resumed.
        bool interrupted = false;
    };

    // Sent once per recording, when its first audio arrives.
    struct LiveInfo {
        std::int64_t recording = 0;
        // The warm input was reused.
        bool warm = false;
        // Seconds from start() until the input was live, and until the first audio arrived.
        double readyAfter = 0;
        double firstAudioAfter = 0;
        bool operator==(const LiveInfo&) const = default;
    };

    // Set by the owner before the first start().
    std::function<void(float level)> onLevel;
    std::function<void(const LiveInfo& info)> onLive;
    // The microphone could not be started for that recording; the error is a RecorderError
    // or the capture engine's own.
    std::function<void(std::int64_t generation, std::exception_ptr error)> onFailure;

    // Observes the capture system's configuration changes and installs its device listeners;
    // the microphone is not touched yet.
    AudioRecorder(std::shared_ptr<platform::audiocapture::AudioCaptureSystem> system,
                  std::shared_ptr<platform::concurrency::MainQueue> mainQueue);
    // Waits for the work in progress on the queue, cancels its timers and ends it, then
    // releases the listeners and the engine.
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // The owner's wish to keep the input running and muted between recordings; false at
    // first. Setting a new value brings the input in line on the queue.
    bool keepWarm() const { return keepWarm_; }
    void setKeepWarm(bool keepWarm);

    // Between start() and stop().
    bool isRecording() const { return isRecording_; }

    // Opens a new recording and returns its generation; never waits for the device. While a
    // recording is open, returns its generation and does nothing else.
    std::int64_t start();
    // Ends the recording and hands over all its samples; without one, no samples and not
    // interrupted.
    Recording stop();

    // Copies of the samples captured so far: from the index to the end (all of them for an
    // index of 0 or less, none at or past the end), and the last `count` (all when fewer
    // exist). A negative count throws std::invalid_argument.
    std::vector<float> samples(std::int64_t from) const;
    std::vector<float> recentSamples(std::int64_t count) const;
    std::int64_t capturedSampleCount() const;
    // The loudest 50 ms window of the samples so far.
    float peakLevelSoFar() const;

    // For tests: waits until the recorder's queue has nothing left to do (see
    // TimerQueue::drain).
    bool drainQueue(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

  private:
    using Clock = platform::time::Clock;
    using TimePoint = Clock::TimePoint;

    // What the owner's thread, the queue and the capture thread share; every access holds
    // `sharedMutex_`.
    struct Shared {
        std::int64_t generation = 0;
        bool armed = false;
        bool live = false;
        bool liveWarm = false;
        TimePoint requestedAt{};
        TimePoint liveAt{};
        bool announced = false;
        bool interrupted = false;
        std::vector<float> samples;
        TimePoint lastBuffer{};
    };

    // One per engine start, owned by the tap.
    struct TapState {
        platform::audio::SampleRateConverter converter;
        std::int64_t generation = -1;
    };

    // Lets callbacks that may outlive the recorder (the capture system's listeners and
    // observers, the tap) reach it only while it lives.
    class Link;

    // On the capture thread.
    void handleTap(const platform::audio::PCMBuffer& buffer, TapState& tap);

    // On the queue.
    void startEngine();
    void beginRecording(std::int64_t generation);
    // From now on the input's buffers belong to that recording (unless a newer one began).
    void markLive(std::int64_t generation, bool warm);
    void finishStop();
    void reconcile();
    void warmUp();
    bool canStayWarm();
    void noteWarmFailure();
    void shutDown();
    void registerListeners();
    void restart(const std::string& reason);
    void startWatchdog();
    void watchdogFired();
    bool writeMute(bool muted);

    TimePoint now() const { return clock_->now(); }
    void logDefault(const std::string& message) const;
    void logError(const std::string& message) const;

    const platform::log::Logger log_{"com.ostrelbimna.talvoro", "recorder"};
    const platform::audio::AudioFormat target_;
    const std::shared_ptr<platform::audiocapture::AudioCaptureSystem> system_;
    const std::shared_ptr<platform::concurrency::MainQueue> mainQueue_;
    const std::shared_ptr<Clock> clock_;
    std::shared_ptr<Link> link_;

    mutable std::mutex sharedMutex_;
    Shared shared_;

    // The owner's thread only.
    bool keepWarm_ = false;
    bool isRecording_ = false;

    // The queue only.
    std::unique_ptr<platform::audiocapture::CaptureEngine> engine_;
    bool engineIsStale_ = true;
    bool engineRunning_ = false;
    bool wantWarm_ = false;
    bool recordingOnQueue_ = false;
    std::int64_t queueGeneration_ = 0;
    std::vector<TimePoint> warmFailures_;
    platform::time::Timer watchdog_;
    platform::time::Timer pendingRewarm_;
    std::optional<platform::audiocapture::ListenerID> configObserver_;
    std::vector<platform::audiocapture::ListenerID> listeners_;

    // Made last and ended first: its work touches everything above.
    std::unique_ptr<platform::time::TimerQueue> queue_;
};

}  // namespace talvoro::kit
