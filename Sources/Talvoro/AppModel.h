#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Concurrency/DetachedTask.h"
#include "Platform/Concurrency/Future.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/MainTask.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Desktop/Accessibility/Accessibility.h"
#include "Platform/Desktop/AudioCapture/AudioCaptureSystem.h"
#include "Platform/Desktop/Events/KeyEventSystem.h"
#include "Platform/Desktop/LanguageRecognition/LanguageRecognizer.h"
#include "Platform/Desktop/MicrophonePermission/MicrophonePermission.h"
#include "Platform/Desktop/Pasteboard/Pasteboard.h"
#include "Platform/Desktop/Sounds/SoundPlayer.h"
#include "Platform/Desktop/SpellChecking/SpellChecker.h"
#include "Platform/Desktop/Workspace/AddressOpener.h"
#include "Platform/Desktop/Workspace/Workspace.h"
#include "Platform/Desktop/Workspace/WorkspaceNotices.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/Clock.h"
#include "Talvoro/CorrectionWatcher.h"
#include "Talvoro/DeliveryChain.h"
#include "Talvoro/DictationDesktop.h"
#include "Talvoro/DictationReadiness.h"
#include "Talvoro/HUDController.h"
#include "Talvoro/HistoryStore.h"
#include "Talvoro/HotkeyMonitor.h"
#include "Talvoro/KeptRecordings.h"
#include "Talvoro/Paster.h"
#include "Talvoro/SettingsStore.h"
#include "Talvoro/Sounds.h"
#include "TalvoroKit/AudioRecorder.h"
#include "TalvoroKit/CorrectionLearner.h"
#include "TalvoroKit/LearnedChange.h"
#include "TalvoroKit/LearningState.h"
#include "TalvoroKit/PostProcessOptions.h"
#include "TalvoroKit/SpeechModel.h"
#include "TalvoroKit/Transcriber.h"
#include "TalvoroKit/TranscriberEngine.h"
#include "TalvoroKit/TranscriberLoadState.h"
#include "TalvoroKit/TranscriptionOutput.h"

namespace talvoro {

// The one controller of the application: it turns the dictation key into recordings, the
// recordings into text pasted where the user types, and the user's corrections into
// vocabulary. It owns the recorder, the transcriber, the key monitor, the paster, the
// correction watcher and the status panel, and publishes its state to the menu, the menu-bar
// icon and the main window.
//
// It lives on the main thread: every call is made there, its timers and delayed work run on the
// main queue, and what it waits for (transcriptions, model loads, vocabulary hand-offs) resumes
// it there. The only state another thread reads is the key monitor's `busy` flag. Callbacks,
// observers, timers and tasks hold it weakly and do nothing once it is gone.
//
// Times named "absolute" are seconds since 2001-01-01 00:00:00 UTC on the clock the controller
// is given, the key monitor's clock.
class AppModel : public std::enable_shared_from_this<AppModel> {
  public:
    // The capture state.
    enum class Capture {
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

    // What the menu-bar icon and the menu's status lines show.
    enum class Phase { idle, listening, transcribing };

    // The dictation on its way to delivery.
    using CleanedText = talvoro::CleanedText;
    using PartOutput = talvoro::PartOutput;
    using PartTask = talvoro::PartTask;
    using CaptureContext = talvoro::CaptureContext;
    using FailedDictation = talvoro::FailedDictation;

    // The desktop the controller works in.
    using Desktop = DictationDesktop;

    // Timing values, fixed for the controller's life.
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
    static constexpr double awayAfter = DictationReadiness::awayAfter;
    static constexpr double retryShownFor = DictationReadiness::retryShownFor;

    // Makes the controller and everything it owns, each in its first state; nothing is
    // started, loaded or timed yet. The stores outlive the controller.
    static std::shared_ptr<AppModel> create(SettingsStore& settings, HistoryStore& history,
                                            Desktop desktop);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // --- Published state (observers hear every assignment, on the main thread) ---
    const platform::concurrency::Published<Capture>& capture() const { return capture_; }
    const platform::concurrency::Published<std::int64_t>& jobsInFlight() const {
        return deliveries_->jobsInFlight();
    }
    const platform::concurrency::Published<kit::TranscriberLoadState>& modelState() const {
        return readiness_->modelState();
    }
    const platform::concurrency::Published<bool>& hasUsableModel() const {
        return readiness_->hasUsableModel();
    }
    const platform::concurrency::Published<bool>& tapReady() const {
        return readiness_->tapReady();
    }
    const platform::concurrency::Published<platform::microphonepermission::MicrophoneAuthorization>&
    micStatus() const {
        return readiness_->micStatus();
    }
    const platform::concurrency::Published<bool>& accessibilityGranted() const {
        return readiness_->accessibilityGranted();
    }
    const platform::concurrency::Published<std::optional<std::int64_t>>& lastLatencyMs() const {
        return deliveries_->lastLatencyMs();
    }
    const platform::concurrency::Published<std::optional<FailedDictation>>& lastFailed() const {
        return deliveries_->lastFailed();
    }
    const platform::concurrency::Published<std::optional<kit::LearnedChange>>& lastLearned() const {
        return lastLearned_;
    }
    // listening while a capture is under way, else transcribing while dictations wait for
    // delivery, else idle.
    Phase phase() const;

    // --- Start-up, permissions and the model (the application shell) ---
    // Wires the components to the controller, starts the key monitor, the timers, the model
    // load and the vocabulary hand-off. Called once, when launching has finished.
    void start();
    void refreshPermissions() { readiness_->refreshPermissions(); }
    void requestMicrophone() { readiness_->requestMicrophone(); }
    void promptForAccessibility() { readiness_->promptForAccessibility(); }
    // Whether the system's Accessibility request has been shown in this process; the Setup
    // page opens the privacy list instead once it has.
    bool askedForAccessibility() const { return readiness_->askedForAccessibility(); }
    void setAskedForAccessibility(bool asked) { readiness_->setAskedForAccessibility(asked); }
    // Asked of the desktop now, without publishing; refreshPermissions() publishes.
    bool isAccessibilityTrusted() { return desktop_.accessibility.isProcessTrusted(); }
    // Shows the desktop's own request for the trust.
    void requestAccessibilityTrust() { desktop_.accessibility.requestTrust(); }
    // Loads the model, or the settings' model when none is given.
    void loadModel(std::optional<kit::SpeechModel> model = std::nullopt) {
        readiness_->loadModel(model);
    }
    // Opens the privacy pane named by the anchor ("Privacy_Microphone",
    // "Privacy_Accessibility").
    void openPrivacySettings(std::string_view anchor) { readiness_->openPrivacySettings(anchor); }

    // --- The menu and the history page ---
    void retryLastFailed();
    void pasteLast();
    void copyLast();
    void copy(std::string_view text);
    void undoLastLearned();
    void correctDictation(const platform::system::UUID& entryID, std::string_view edited);

    // The known-word predicate handed to the join and the learners.
    const kit::KnownWordPredicate& isKnownWord() const { return isKnownWord_; }

    // --- For tests ---
    kit::AudioRecorder& recorder() { return *recorder_; }
    HotkeyMonitor& hotkeys() { return *hotkeys_; }
    CorrectionWatcher& watcher() { return *watcher_; }
    HUDController& hud() { return *hud_; }
    Sounds& sounds() { return *sounds_; }
    Paster& paster() { return *paster_; }
    KeptRecordings& keptRecordings() { return *recordings_; }
    const std::shared_ptr<kit::Transcriber>& transcriber() const { return transcriber_; }
    // The capture under way.
    const std::optional<CaptureContext>& current() const { return current_; }
    // Whether the warm microphone is wanted now.
    bool systemAsleep() const { return readiness_->systemAsleep(); }
    bool screenLocked() const { return readiness_->screenLocked(); }
    bool userAway() const { return readiness_->userAway(); }
    // Settles when the last queued delivery (none: at once) and the work it started are done.
    platform::concurrency::Future<void> deliveriesDone() const { return deliveries_->done(); }
    // Settles when the running model load, and the last vocabulary hand-off, have ended.
    platform::concurrency::Future<void> loadDone() const { return readiness_->loadDone(); }
    platform::concurrency::Future<void> vocabularyHandOffDone() const { return vocabularyDone_; }

  private:
    AppModel(SettingsStore& settings, HistoryStore& history, Desktop desktop);

    double now() const;
    template <typename Body>
    platform::concurrency::MainTimer after(double seconds, Body body);
    // A timer on the main run loop in its common modes: first firing after `delay` seconds,
    // then every `repeating` seconds when given.
    template <typename Body>
    platform::concurrency::MainTimer mainTimer(double delay, std::optional<double> repeating,
                                               Body body);
    void updateBusy();

    // Capture state machine.
    void handle(const HotkeyMonitor::Event& event);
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

    // Start-up, permissions, the model and the warm microphone.
    void micLive(const kit::AudioRecorder::LiveInfo& info);
    void recorderFailed(std::int64_t recording, std::exception_ptr error);
    void levelReported(float level);
    void settingsChanged(const TalvoroSettings& settings);

    // Notices.
    void notify(const std::string& text, double seconds);
    void flushNotice();
    void scheduleNotice(const std::string& text, double pressedAt);

    // Vocabulary and learning.
    void handOffVocabulary(std::vector<kit::VocabularyEntry> vocabulary);
    void learn(const CorrectionWatcher::Edit& edit);
    void writeLearningState(const kit::LearningState& state);

    const platform::log::Logger log_{"com.ostrelbimna.talvoro", "dictation"};
    Desktop desktop_;
    kit::KnownWordPredicate isKnownWord_;

    // Published state.
    platform::concurrency::Published<Capture> capture_{Capture::idle};
    platform::concurrency::Published<std::optional<kit::LearnedChange>> lastLearned_;

    SettingsStore& settings_;
    HistoryStore& history_;

    // Components.
    std::unique_ptr<HUDController> hud_;
    std::unique_ptr<Sounds> sounds_;
    std::shared_ptr<kit::Transcriber> transcriber_;
    std::unique_ptr<kit::AudioRecorder> recorder_;
    std::unique_ptr<HotkeyMonitor> hotkeys_;
    std::unique_ptr<Paster> paster_;
    std::unique_ptr<CorrectionWatcher> watcher_;
    std::unique_ptr<KeptRecordings> recordings_;
    std::shared_ptr<DeliveryChain> deliveries_;
    std::shared_ptr<DictationReadiness> readiness_;

    // The capture.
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

    // Start-up and the vocabulary.
    platform::concurrency::Future<void> vocabularyDone_;
    // Numbers the vocabulary hand-offs; shared with them.
    std::shared_ptr<std::atomic<std::int64_t>> handOffs_ =
        std::make_shared<std::atomic<std::int64_t>>(0);
    std::vector<platform::concurrency::Subscription> subscriptions_;
    std::optional<TalvoroSettings> appliedSettings_;
    std::optional<std::int64_t> unstartedRecording_;
};

}  // namespace talvoro
