#pragma once

// The whole application on the simulated desktop and a test clock: a real controller with its
// real components (key monitor, recorder, transcriber over the engine, paster, correction
// watcher, status panel, sounds), wired to the simulated keyboard, a simulated sound system
// whose microphone the test speaks into, scripted transducer models in a temporary model
// cache, the stores in a temporary folder and the system's English spell checker. The test
// acts as the user: it presses and releases the dictation key, speaks, waits for the paste and
// reads the text field, the history, the panel and the cues.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Desktop/AudioCapture/SimulatedAudioCapture.h"
#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Events/SimulatedKeyEventSystem.h"
#include "Platform/Desktop/LoginItems/SimulatedLoginItemService.h"
#include "Platform/Desktop/MicrophonePermission/SimulatedMicrophonePermission.h"
#include "Platform/Desktop/SimulatedDesktop/SimulatedDesktop.h"
#include "Platform/Desktop/Sounds/SimulatedSoundPlayer.h"
#include "Platform/Desktop/Workspace/SimulatedAddressOpener.h"
#include "Platform/Desktop/Workspace/SimulatedWorkspaceNotices.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Time/ManualClock.h"
#include "SonavexTestSupport/ScriptedSpeech.h"
#include "Talvoro/AppModel.h"
#include "Talvoro/HUDDisplay.h"
#include "Talvoro/HistoryStore.h"
#include "Talvoro/SettingsStore.h"
#include "TalvoroKit/TranscriberEngine.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvorotests {

// A status panel display that records what the controller made of the panel.
class RecordingHUDDisplay final : public talvoro::HUDDisplay {
  public:
    std::unique_ptr<talvoro::HUDPanel> makePanel(talvoro::HUDModel& model,
                                                 talvoro::HUDSize contentSize) override;
    talvoro::HUDPoint mouseLocation() override { return {640, 400}; }
    std::vector<talvoro::HUDScreen> screens() override {
        return {talvoro::HUDScreen{{0, 0, 1280, 800}, {0, 0, 1280, 770}}};
    }
    std::optional<talvoro::HUDScreen> mainScreen() override { return screens().front(); }

    // Whether the panel is on screen.
    bool visible() const { return *visible_; }

  private:
    std::shared_ptr<bool> visible_ = std::make_shared<bool>(false);
};

class DictationRig {
  public:
    struct Options {
        // The settings the stores start with.
        std::function<void(talvoro::TalvoroSettings&)> settings{};
        platform::microphonepermission::MicrophoneAuthorization microphone =
            platform::microphonepermission::MicrophoneAuthorization::authorized;
        bool accessibilityTrusted = true;
        // Writes the dictation model's files into the model cache before the start.
        bool modelInCache = true;
        testsupport::speech::ModelOptions model{};
        // Writes the scripted CTC keyword-spotting models, which vocabulary boosting loads,
        // into the model cache; without them a vocabulary's session fails to build.
        bool ctcModelsInCache = true;
        // Replaces the engine under the transcriber; none drives the speech engine itself on the
        // scripted models in their compiled form.
        std::shared_ptr<talvoro::kit::TranscriberEngine> engine{};
        // Starts the controller and waits for the model.
        bool start = true;
        // Whether the rig's own history store takes the lock on the history's folder; a test
        // that launches the application's own copy leaves it to that copy's launch.
        bool historyLock = true;
        // The session's notices; none uses `notices`, the simulated ones.
        std::shared_ptr<platform::workspace::WorkspaceNotices> workspaceNotices{};
        // Whether the session shows a tray icon with the menu.
        bool hasTray = true;
        // The clipboard the controller pastes through; none is the simulated desktop's. It
        // outlives the rig.
        platform::pasteboard::Pasteboard* pasteboard = nullptr;
        // Where the keyboard is; none is the simulated desktop's. It outlives the rig.
        platform::workspace::WindowFocus* windowFocus = nullptr;
        // Makes the keys the controller uses around the rig's simulated keyboard (to post the
        // paste to a real display, say); none uses the keyboard itself.
        std::function<std::unique_ptr<platform::events::KeyEventSystem>(
            platform::events::SimulatedKeyEventSystem&)>
            keys{};
    };

    // The microphone delivers one recorder tap period at a time: 1,024 samples at 16 kHz, 64 ms.
    static constexpr std::size_t kChunk = 1024;
    static constexpr auto kChunkDuration = std::chrono::milliseconds(64);

    DictationRig();
    explicit DictationRig(Options options);
    // Ends every dictation, waits for the work the controller left running, and removes
    // everything in the right order.
    ~DictationRig();
    DictationRig(const DictationRig&) = delete;
    DictationRig& operator=(const DictationRig&) = delete;

    // Starts the controller and waits until the key monitor's first attempt to install its tap
    // has ended and the controller has heard how it went, without waiting for the model.
    void start();

    // --- Another controller over the rig's desktop ---
    // A test may start a controller of its own on the rig's desktop, main queue and clock (the
    // application's, made by its delegate). settle() drains only the rig's own controller's
    // threads, so these wait for such a controller with its threads drained instead: its key
    // monitor's, recorder's and correction watcher's.
    //
    // Waits until the started controller's key monitor has made its first attempt to install
    // its tap and the controller has published the outcome (tapReady), as start() does for the
    // rig's own.
    void waitForKeyMonitor(talvoro::AppModel& controller);
    // settle() and waitForLoad() for that controller.
    void settle(talvoro::AppModel& controller);
    void waitForLoad(talvoro::AppModel& controller);

    // --- Time ---
    // Lets everything travel: keys through the taps, the key monitor's and the recorder's
    // threads, the main queue, the pastes, again until nothing is left. The other threads are
    // drained before every main-queue item, so they never race the controller's steps.
    void settle();
    void advance(platform::time::Clock::Duration duration);
    // Seconds since 2001 on the test clock, as the key monitor stamps its events.
    double now() const;

    // --- The user ---
    void press(platform::events::KeyCode key = platform::events::keycodes::function);
    void release(platform::events::KeyCode key = platform::events::keycodes::function);
    void type(platform::events::KeyCode key);
    // Speaks into the microphone one tap period at a time, the clock moving with the audio; a
    // last piece shorter than a period is filled with silence.
    void speak(const std::vector<float>& samples);
    void speak(std::string_view sentence);
    void quiet(double seconds);
    // Hands the microphone one tap period of the samples (silence after them) without moving
    // the clock, so that a test can time its keys to the microsecond around it.
    void hear(const std::vector<float>& samples = {});
    // Moves time on with silence from the microphone until the capture is over (or 1 s).
    void finishTail();
    // Runs the main queue until every queued delivery has been pasted (or failed), waiting for
    // the transcriptions on their own threads.
    void waitForDeliveries();
    // Waits for the running model load and vocabulary hand-off.
    void waitForLoad();
    // Press, speech, release, tail and delivery.
    void dictate(std::string_view sentence);

    // --- What happened ---
    std::string fieldText() const;
    // The plain text on the simulated desktop's clipboard, if it holds any.
    std::optional<std::string> clipboardText();
    const std::vector<talvoro::HistoryEntry>& historyEntries() const;
    std::vector<std::string> cues();
    talvoro::HUDModel::Phase panelPhase();
    // The notices the panel showed, in order.
    const std::vector<std::string>& panelNotices() const { return *notices_; }
    std::vector<std::string> dictationLog() const { return logs.messages("dictation"); }

    // --- The world ---
    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    std::shared_ptr<platform::time::Clock> previousClock;
    testsupport::TemporaryDirectory root;
    // Nothing is ever fetched: a model missing from the cache fails at once.
    testsupport::ScopedEnvironmentVariable registry{"REGISTRY_URL", "http://127.0.0.1:9"};
    std::unique_ptr<platform::system::ScopedStandardFoldersOverride> folders;
    platform::log::ScopedLogCapture logs;
    std::shared_ptr<platform::concurrency::MainQueue> mainQueue;
    std::unique_ptr<platform::events::SimulatedKeyEventSystem> keyboard;
    // The keys made around `keyboard` by the options, when they give any.
    std::unique_ptr<platform::events::KeyEventSystem> keys;
    platform::desktop::SimulatedDesktop desktop;
    std::int32_t editor = 0;
    platform::desktop::SimulatedDesktop::FieldID field = 0;
    std::shared_ptr<platform::audiocapture::SimulatedAudioCapture> microphone;
    platform::workspace::SimulatedWorkspaceNotices notices;
    platform::workspace::SimulatedAddressOpener addresses;
    std::unique_ptr<platform::microphonepermission::SimulatedMicrophonePermission> permission;
    platform::sounds::SimulatedSoundPlayer soundPlayer;
    RecordingHUDDisplay display;
    std::shared_ptr<testsupport::parakeet::ScriptedModelLog> modelLog =
        std::make_shared<testsupport::parakeet::ScriptedModelLog>();
    std::unique_ptr<platform::defaults::UserDefaults> defaults;
    platform::loginitems::SimulatedLoginItemService loginItems;
    std::unique_ptr<talvoro::SettingsStore> settings;
    std::unique_ptr<talvoro::HistoryStore> history;
    std::shared_ptr<platform::workspace::WorkspaceNotices> workspaceNotices;
    std::shared_ptr<talvoro::AppModel> model;

  private:
    // Drains the simulated keyboard and, when there is one, the threads of `controller`.
    void drainThreads(talvoro::AppModel* controller);
    void settleDraining(talvoro::AppModel* controller);
    void deliverChunk(const float* samples, std::size_t count);

    std::shared_ptr<std::vector<std::string>> notices_ =
        std::make_shared<std::vector<std::string>>();
    platform::concurrency::Subscription noticeSubscription_;
};

}  // namespace talvorotests
