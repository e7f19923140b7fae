#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/DetachedTask.h"
#include "Platform/Concurrency/Future.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/MainTask.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Desktop/MicrophonePermission/MicrophonePermission.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/DictationDesktop.h"
#include "Talvoro/HotkeyMonitor.h"
#include "Talvoro/SettingsStore.h"
#include "TalvoroKit/AudioRecorder.h"
#include "TalvoroKit/SpeechModel.h"
#include "TalvoroKit/Transcriber.h"
#include "TalvoroKit/TranscriberLoadState.h"

namespace talvoro {

// Whether a dictation can start, and what keeps it ready: the speech model's load, the
// microphone and Accessibility permissions with the key tap they allow, and the warm
// microphone, kept only while instant start is on, the microphone is allowed and the user is
// at an awake, unlocked computer.
//
// A part of the dictation controller, which wires it to the key monitor, the recorder and the
// settings. It lives on the main thread: its timers and loads resume it there, hold it weakly
// and do nothing once it is gone.
class DictationReadiness : public std::enable_shared_from_this<DictationReadiness> {
  public:
    // The user counts as away after this long without input, and the microphone goes cold.
    static constexpr double awayAfter = 600;
    // A retry after a failed load is shown as under way at least this long, so that the user
    // sees it try even when it fails again at once (offline, say).
    static constexpr double retryShownFor = 1;

    // Nothing is started, loaded or timed yet. The key monitor, the recorder and the store
    // outlive it.
    static std::shared_ptr<DictationReadiness> create(
        const DictationDesktop& desktop, SettingsStore& settings, kit::AudioRecorder& recorder,
        HotkeyMonitor& hotkeys, std::shared_ptr<kit::Transcriber> transcriber);
    DictationReadiness(const DictationReadiness&) = delete;
    DictationReadiness& operator=(const DictationReadiness&) = delete;

    // --- Published state (observers hear every assignment, on the main thread) ---
    const platform::concurrency::Published<kit::TranscriberLoadState>& modelState() const {
        return modelState_;
    }
    // Set once the first model is ready, and kept while later loads run or fail.
    const platform::concurrency::Published<bool>& hasUsableModel() const { return hasUsableModel_; }
    const platform::concurrency::Published<bool>& tapReady() const { return tapReady_; }
    const platform::concurrency::Published<platform::microphonepermission::MicrophoneAuthorization>&
    micStatus() const {
        return micStatus_;
    }
    const platform::concurrency::Published<bool>& accessibilityGranted() const {
        return accessibilityGranted_;
    }

    // Watches the session for sleep, locks and the user's absence, asks for the permissions
    // still missing, polls them every 2 s and loads the settings' model. Called once.
    void start();

    // What keeps a dictation from starting now, as the notice tells the user; none when it
    // can start. An undecided microphone permission is asked for on the way.
    std::optional<std::string> problem();
    // The user pressed the dictation key: one counted away is back, and the warm microphone
    // follows.
    void userActive();
    // The key monitor's tap was installed (or lost).
    void setTapReady(bool ready) { tapReady_.set(ready); }
    // Warms or cools the microphone, with the settings' instant start unless one is given.
    void updateMicReadiness(std::optional<bool> instantStart);

    void refreshPermissions();
    void requestMicrophone();
    void promptForAccessibility();
    // Whether the system's Accessibility request has been shown in this process.
    bool askedForAccessibility() const { return askedForAccessibility_; }
    void setAskedForAccessibility(bool asked) { askedForAccessibility_ = asked; }
    // Loads the model, or the settings' model when none is given; a load still running is
    // cancelled and never shown as failed.
    void loadModel(std::optional<kit::SpeechModel> model = std::nullopt);
    // Opens the privacy pane named by the anchor ("Privacy_Microphone",
    // "Privacy_Accessibility").
    void openPrivacySettings(std::string_view anchor);

    // Whether the warm microphone is wanted now.
    bool systemAsleep() const { return systemAsleep_; }
    bool screenLocked() const { return screenLocked_; }
    bool userAway() const { return userAway_; }
    // Settles when the running model load has ended.
    platform::concurrency::Future<void> loadDone() const { return loadDone_; }

  private:
    DictationReadiness(const DictationDesktop& desktop, SettingsStore& settings,
                       kit::AudioRecorder& recorder, HotkeyMonitor& hotkeys,
                       std::shared_ptr<kit::Transcriber> transcriber);

    double now() const;
    void watchForMicRelease();
    void awayCheck();
    static platform::concurrency::MainTask loadTask(
        std::weak_ptr<DictationReadiness> weak,
        std::shared_ptr<platform::concurrency::MainQueue> queue,
        platform::concurrency::DetachedTask<void> load, std::int64_t generation,
        kit::SpeechModel model);
    // `description` for the log, `text` for the user.
    void loadFailed(std::int64_t generation, const std::string& description,
                    const std::string& text);

    const platform::log::Logger log_{"com.ostrelbimna.talvoro", "dictation"};
    DictationDesktop desktop_;
    SettingsStore& settings_;
    kit::AudioRecorder& recorder_;
    HotkeyMonitor& hotkeys_;
    std::shared_ptr<kit::Transcriber> transcriber_;

    platform::concurrency::Published<kit::TranscriberLoadState> modelState_{
        kit::TranscriberLoadState::idle()};
    platform::concurrency::Published<bool> hasUsableModel_{false};
    platform::concurrency::Published<bool> tapReady_{false};
    platform::concurrency::Published<platform::microphonepermission::MicrophoneAuthorization>
        micStatus_;
    platform::concurrency::Published<bool> accessibilityGranted_;

    std::optional<platform::concurrency::DetachedTask<void>> loadTask_;
    platform::concurrency::Future<void> loadDone_;
    std::int64_t loadGeneration_ = 0;
    // When the newest load began, and whether it was a retry of a failed one.
    double loadStartedAt_ = 0;
    bool retrying_ = false;
    platform::concurrency::MainTimer failureShown_;
    platform::concurrency::MainTimer permissionTimer_;
    platform::concurrency::Subscription sessionNotices_;
    bool askedForAccessibility_ = false;
    bool systemAsleep_ = false;
    bool screenLocked_ = false;
    bool userAway_ = false;
    platform::concurrency::MainTimer awayTimer_;
};

}  // namespace talvoro
