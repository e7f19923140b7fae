#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Talvoro/PageController.h"
#include "Talvoro/SettingsStore.h"

namespace talvoro {

// The Setup page without its widgets: the status headline, the checklist of what dictation
// needs with a button for each unmet item, the launch-at-login switch and the dictation key.
// Everything follows the controller's state and the settings; it keeps nothing of its own.
//
// Used on the main thread only.
class SetupPage {
  public:
    // One line of the checklist.
    struct ChecklistRow {
        // Met, not met, or none for an item that is only information.
        std::optional<bool> done;
        std::string title;
        std::string detail;
        // The button at the end of the row: its label and what it does.
        std::optional<std::pair<std::string, std::function<void()>>> action;
    };

    static constexpr std::string_view kIntro =
        "Hold the key, talk, let go. The text lands wherever your cursor is. Everything runs on "
        "this computer.";
    static constexpr std::string_view kTips =
        "Tips: double-tap the key to dictate hands-free, then tap it again to stop. Esc cancels. "
        "The key together with another key (a shortcut, or Right Alt for a special character) "
        "still works as normal. You can start the next dictation while the last one is still "
        "being written.";
    static constexpr std::string_view kLoginTitle = "Open at login";
    static constexpr std::string_view kLoginDetail = "Start Talvoro automatically when you log in.";
    static constexpr std::string_view kLoginApproval = "Allow Talvoro in Login Items";
    static constexpr std::string_view kKeyPickerTitle = "Dictation key";

    SetupPage(PageController& controller, SettingsStore& settings)
        : controller_(controller), settings_(settings) {}

    std::string headline() const;
    // Microphone, Accessibility and speech model, in that order.
    std::vector<ChecklistRow> checklist() const;
    // The speech-model row's detail for the load state and the chosen model.
    static std::string modelDetail(const kit::TranscriberLoadState& state, kit::SpeechModel chosen);
    // The row's state symbol: a check, an open circle, or information.
    static std::string_view symbol(std::optional<bool> done);

    // "Open Settings": nothing when already trusted; else the settings list once the system's
    // request has been shown, or the request itself the first time.
    void accessibilityAction() const;

    // The login row's line below its title: what the switch does, or, where the application
    // cannot be started at login whatever the user does (no home folder), why; the switch is
    // then of no use.
    std::string loginDetail() const;
    bool canLaunchAtLogin() const { return !settings_.launchAtLoginUnavailability(); }
    bool launchAtLogin() const { return settings_.launchAtLogin(); }
    bool launchAtLoginNeedsApproval() const { return settings_.launchAtLoginNeedsApproval(); }
    void setLaunchAtLogin(bool enabled) { settings_.setLaunchAtLogin(enabled); }

    // The key picker's choices, in order, with their labels.
    static std::vector<std::pair<Hotkey, std::string_view>> hotkeyChoices();
    Hotkey hotkey() const { return settings_.value().hotkey; }
    void setHotkey(Hotkey hotkey);

  private:
    PageController& controller_;
    SettingsStore& settings_;
};

}  // namespace talvoro
