#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/System/UUID.h"

namespace talvoro::app {

// What the tray menu shows, taken from the published state of the dictation controller, the
// stores and the update checker. The owner fills it afresh whenever one of them publishes.
struct MenuState {
    struct Update {
        std::string version;
        std::string downloadAddress;
    };
    struct Entry {
        platform::system::UUID id;
        std::string text;
    };

    // The release on offer; none when no update is available.
    std::optional<Update> update;
    // The status lines that head the menu.
    std::string headline;
    std::optional<std::string> detail;
    // Whether the controller holds a failed or cancelled dictation for a retry, and whether the
    // user cancelled it; none when it holds none.
    std::optional<bool> heldDictationCancelled;
    // The newest history entry; none when the history is empty.
    std::optional<Entry> newest;
    // The readable changes of the last learning step; none when there is none to undo.
    std::optional<std::vector<std::string>> lastLearned;
    // The speech model failed to load.
    bool modelFailed = false;
};

// What the menu's commands do: the controller's menu operations and the application's own.
// Called on the main thread.
class MenuActions {
  public:
    virtual ~MenuActions() = default;
    virtual void openAddress(const std::string& address) = 0;
    virtual void retryLastFailed() = 0;
    virtual void pasteLast() = 0;
    virtual void copyLast() = 0;
    virtual void correctDictation(const platform::system::UUID& entryID,
                                  const std::string& edited) = 0;
    virtual void undoLastLearned() = 0;
    // Loads the model of the settings again.
    virtual void reloadModel() = 0;
    virtual void openWindow() = 0;
    virtual void quit() = 0;
};

// Lets the user edit a dictation's text: the edited text when they save, none when they cancel.
class CorrectionPrompt {
  public:
    virtual ~CorrectionPrompt() = default;
    virtual std::optional<std::string> run(const std::string& text) = 0;
};

// One line of the menu.
struct MenuItem {
    enum class Kind {
        // A command.
        button,
        // A line of text that is not a command, shown inactive.
        line,
        separator,
    };

    Kind kind = Kind::button;
    std::string title;
    // The keyboard shortcut in Qt's portable text ("Ctrl+Q"); empty for none.
    std::string shortcut;
    std::function<void()> action;

    static MenuItem button(std::string title, std::function<void()> action,
                           std::string shortcut = {});
    static MenuItem line(std::string title);
    static MenuItem separator();
};

// The tray icon's menu as a pure function of the published state: the update on offer, the
// status lines, the retry of a held dictation, the newest dictation with its paste, copy and
// correction, the undoing of the last learning step, the reloading of a failed model, the
// main window and quitting. It keeps no state of its own; the menu is built again from it
// whenever the state changes.
class MenuContent {
  public:
    // How many user-perceived characters of the newest dictation the menu shows.
    static constexpr std::size_t kLastTextLength = 60;
    // Paste and Retry act this long after the click, so that the menu has closed and the
    // application the user works in has the keyboard again.
    static constexpr std::chrono::milliseconds kDeferral{250};

    // The three outlive the content.
    MenuContent(MenuActions& actions, CorrectionPrompt& prompt,
                platform::concurrency::MainQueue& mainQueue);

    std::vector<MenuItem> items(const MenuState& state) const;

    // "Last: " and the text, cut after kLastTextLength user-perceived characters with "…".
    static std::string lastLine(std::string_view text);

  private:
    MenuActions& actions_;
    CorrectionPrompt& prompt_;
    platform::concurrency::MainQueue& mainQueue_;
};

}  // namespace talvoro::app
