#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Future.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Desktop/Accessibility/Accessibility.h"
#include "Platform/Desktop/MicrophonePermission/MicrophonePermission.h"
#include "Platform/Desktop/Pasteboard/Pasteboard.h"
#include "Platform/Desktop/Workspace/Workspace.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/CorrectionWatcher.h"
#include "Talvoro/DeliveryChain.h"
#include "Talvoro/DictationCapture.h"
#include "Talvoro/DictationDesktop.h"
#include "Talvoro/DictationReadiness.h"
#include "Talvoro/FocusHandBack.h"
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
#include "TalvoroKit/SpeechModel.h"
#include "TalvoroKit/Transcriber.h"
#include "TalvoroKit/TranscriberLoadState.h"

namespace talvoro {

// The one controller of the application: it turns the dictation key into recordings, the
// recordings into text pasted where the user types, and the user's corrections into
// vocabulary. It owns the recorder, the transcriber, the key monitor, the paster, the
// correction watcher and the status panel, and wires three parts of its own to them: the
// capture state machine (DictationCapture), the delivery chain (DeliveryChain) and the
// readiness of the model and the microphone (DictationReadiness). The vocabulary hand-off and
// learning from corrections are its own. It publishes its state to the menu, the menu-bar icon
// and the main window.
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
    using Capture = DictationCapture::State;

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
    static constexpr double minimumHold = DictationCapture::minimumHold;
    static constexpr double soundDelay = DictationCapture::soundDelay;
    static constexpr std::int64_t tailSamples = DictationCapture::tailSamples;
    static constexpr double maxTailWait = DictationCapture::maxTailWait;
    static constexpr float silenceThreshold = DictationCapture::silenceThreshold;
    static constexpr double doubleTapWindow = DictationCapture::doubleTapWindow;
    static constexpr double maxHandsFree = DictationCapture::maxHandsFree;
    static constexpr double segmentAfter = DictationCapture::segmentAfter;
    static constexpr double segmentForceAfter = DictationCapture::segmentForceAfter;
    static constexpr double segmentMinPause = DictationCapture::segmentMinPause;
    static constexpr double keepCancelledAfter = DictationCapture::keepCancelledAfter;
    static constexpr double latchHold = DictationCapture::latchHold;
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
    const platform::concurrency::Published<Capture>& capture() const { return capture_->state(); }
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
    // Both act where the keyboard is. Chosen while one of our own windows holds it (from the
    // main window's menu bar), they first hand it back to the window the user worked in; when
    // that cannot be done, the text goes onto the clipboard, and the user is told so.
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
    const std::optional<CaptureContext>& current() const { return capture_->current(); }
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

    // Start-up and the settings.
    void levelReported(float level);
    void settingsChanged(const TalvoroSettings& settings);

    // The menu's paste, once the keyboard is away from our own windows (or could not be).
    void pasteNewest(bool keyboardAway);

    // Vocabulary and learning.
    void handOffVocabulary(std::vector<kit::VocabularyEntry> vocabulary);
    void learn(const CorrectionWatcher::Edit& edit);
    void writeLearningState(const kit::LearningState& state);

    const platform::log::Logger log_{"com.ostrelbimna.talvoro", "dictation"};
    Desktop desktop_;
    kit::KnownWordPredicate isKnownWord_;

    // Published state.
    platform::concurrency::Published<std::optional<kit::LearnedChange>> lastLearned_;

    SettingsStore& settings_;
    HistoryStore& history_;

    // Components, and the parts wired to them.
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
    std::shared_ptr<FocusHandBack> focus_;
    std::shared_ptr<DictationCapture> capture_;

    // Start-up and the vocabulary.
    platform::concurrency::Future<void> vocabularyDone_;
    // Numbers the vocabulary hand-offs; shared with them.
    std::shared_ptr<std::atomic<std::int64_t>> handOffs_ =
        std::make_shared<std::atomic<std::int64_t>>(0);
    std::vector<platform::concurrency::Subscription> subscriptions_;
    std::optional<TalvoroSettings> appliedSettings_;
};

}  // namespace talvoro
