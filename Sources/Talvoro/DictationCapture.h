#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/CorrectionWatcher.h"
#include "Talvoro/DeliveryChain.h"
#include "Talvoro/DictationDesktop.h"
#include "Talvoro/DictationReadiness.h"
#include "Talvoro/HUDController.h"
#include "Talvoro/HotkeyMonitor.h"
#include "Talvoro/KeptRecordings.h"
#include "Talvoro/Paster.h"
#include "Talvoro/SettingsStore.h"
#include "Talvoro/Sounds.h"
#include "TalvoroKit/AudioRecorder.h"
#include "TalvoroKit/Transcriber.h"

namespace talvoro {

// The capture state machine: it turns the key monitor's events into recordings. A press
// starts the microphone at once and becomes a dictation 0.15 s later; a hold ends with the
// release and a short tail that keeps the last word, a tap waits for a second tap that latches
// hands-free dictation, Esc or a chord cancels. While recording, long dictations are cut into
// parts at pauses, each handed to the delivery chain to transcribe at once; the finished
// capture goes to the chain whole. It also plays the cues and shows the panel's listening and
// notices, which wait while a capture is under way and, for a press too short to be a hold,
// are withdrawn.
//
// A part of the dictation controller, which wires it to the key monitor, the recorder, the
// readiness and the delivery chain. It lives on the main thread: its timers hold it weakly and
// do nothing once it is gone.
class DictationCapture : public std::enable_shared_from_this<DictationCapture> {
  public:
    // The capture state.
    enum class State {
        // No capture.
        idle,
        // The key went down less than 0.15 s ago; the microphone already records.
        armed,
        // A held dictation is active.
        recording,
        // A latched dictation is active; the key is free.
        handsFree,
        // The key was let go (or hands-free dictation ended); the last moment is still recorded.
        tail,
    };

    // Timing values, fixed for the capture's life.
    static constexpr double minimumHold = 0.25;
    static constexpr double soundDelay = 0.15;
    static constexpr std::int64_t tailSamples = 3200;
    static constexpr double maxTailWait = 0.3;
    static constexpr float silenceThreshold = 0.004f;
    static constexpr double doubleTapWindow = 0.4;
    static constexpr double maxHandsFree = 1200;
    static constexpr double segmentAfter = 14;
    static constexpr double segmentForceAfter = 30;
    static constexpr double segmentMinPause = 0.8;
    static constexpr double keepCancelledAfter = 3;
    static constexpr double latchHold = 0.6;

    // What the capture works with; it outlives the capture.
    struct Components {
        SettingsStore& settings;
        kit::AudioRecorder& recorder;
        HotkeyMonitor& hotkeys;
        HUDController& hud;
        Sounds& sounds;
        Paster& paster;
        CorrectionWatcher& watcher;
        KeptRecordings& recordings;
        std::shared_ptr<kit::Transcriber> transcriber;
        DictationReadiness& readiness;
        DeliveryChain& deliveries;
    };

    static std::shared_ptr<DictationCapture> create(const DictationDesktop& desktop,
                                                    const Components& components);
    DictationCapture(const DictationCapture&) = delete;
    DictationCapture& operator=(const DictationCapture&) = delete;

    // Observers hear every assignment, on the main thread.
    const platform::concurrency::Published<State>& state() const { return state_; }
    // The capture under way.
    const std::optional<CaptureContext>& current() const { return current_; }
    // A new dictation's number.
    std::int64_t newDictationID();

    // --- From the key monitor and the recorder ---
    void handle(const HotkeyMonitor::Event& event);
    void micLive(const kit::AudioRecorder::LiveInfo& info);
    void recorderFailed(std::int64_t recording, std::exception_ptr error);

    // --- Notices ---
    // Shows a notice on the panel for `seconds`, or once the capture under way has ended.
    void notify(const std::string& text, double seconds);
    // Shows the notice held back, once no capture is under way.
    void flushNotice();

    // Tells the key monitor whether a dictation is under way or waits for its delivery.
    void updateBusy();

  private:
    DictationCapture(const DictationDesktop& desktop, const Components& components);

    double now() const;
    template <typename Body>
    platform::concurrency::MainTimer after(double seconds, Body body);
    template <typename Body>
    platform::concurrency::MainTimer mainTimer(double delay, std::optional<double> repeating,
                                               Body body);

    void press(double time);
    void release(double time);
    void cancel(std::optional<std::string> notice);
    void chord();
    void latchHandsFree(double pressedAt);
    void activate();
    void playStartCue();
    void beginTail(double time);
    void tailCheck();
    void finishCapture();
    void discardCapture(bool keep);
    void play(const char* sound);
    void startSegmentTimer();
    void cutSegmentIfReady();
    // Shows the notice once the press has been held long enough not to be a tap.
    void scheduleNotice(const std::string& text, double pressedAt);

    const platform::log::Logger log_{"com.ostrelbimna.talvoro", "dictation"};
    DictationDesktop desktop_;
    SettingsStore& settings_;
    kit::AudioRecorder& recorder_;
    HotkeyMonitor& hotkeys_;
    HUDController& hud_;
    Sounds& sounds_;
    Paster& paster_;
    CorrectionWatcher& watcher_;
    KeptRecordings& recordings_;
    std::shared_ptr<kit::Transcriber> transcriber_;
    DictationReadiness& readiness_;
    DeliveryChain& deliveries_;

    platform::concurrency::Published<State> state_{State::idle};
    std::optional<CaptureContext> current_;
    std::int64_t nextID_ = 0;
    platform::concurrency::MainTimer activation_;
    platform::concurrency::MainTimer pendingNotice_;
    platform::concurrency::MainTimer tailTimer_;
    platform::concurrency::MainTimer segmentTimer_;
    platform::concurrency::MainTimer handsFreeTimer_;
    platform::concurrency::MainTimer tapExpiry_;
    std::optional<double> latchPressAt_;
    bool stopOnRelease_ = false;
    std::optional<std::pair<std::string, double>> queuedNotice_;
    // The tail's start: the sample count and the time, and whether the quiet test has run.
    std::int64_t tailStartCount_ = 0;
    double tailStartedAt_ = 0;
    bool tailQuietTested_ = false;
    // A recording that ended before the microphone delivered anything; its late failure is
    // still told.
    std::optional<std::int64_t> unstartedRecording_;
};

}  // namespace talvoro
