#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Desktop/Workspace/WindowFocus.h"

namespace talvoro {

// Gives the keyboard back to the window the user worked in before one of the application's own
// windows took it. A paste is sent to whatever holds the keyboard: chosen from the tray's menu,
// which never takes it, that is the user's window; chosen from the main window's menu bar, it
// would be our own window, so the keyboard is handed back first and the paste waits until that
// window holds it.
//
// It follows the focus from start() on, remembering the last window of another process that
// held the keyboard. It lives on the main thread; the focus's news and its time limit reach it
// there and do nothing once it is gone.
class FocusHandBack : public std::enable_shared_from_this<FocusHandBack> {
  public:
    // How long the window handed the keyboard may take to hold it, on the main queue's clock.
    static constexpr std::chrono::milliseconds kLimit{1000};
    // What the user is told when the text could not be pasted where they worked and went onto
    // the clipboard instead.
    static constexpr std::string_view kOnClipboardMessage =
        "Talvoro could not return to the window you were working in, so the text is on the "
        "clipboard.";

    // `ownProcess` is the application's process, whose windows are its own. The focus and the
    // queue outlive it.
    static std::shared_ptr<FocusHandBack> create(platform::workspace::WindowFocus& focus,
                                                 platform::concurrency::MainQueue& mainQueue,
                                                 std::int32_t ownProcess);
    FocusHandBack(const FocusHandBack&) = delete;
    FocusHandBack& operator=(const FocusHandBack&) = delete;

    // Reads where the keyboard is and follows it from now on. Called once.
    void start();

    // Calls `then` once the keyboard is away from the application's own windows: at once when
    // none of them holds it, else once the window that held it last before them has it back
    // (or the user has put it in another window meanwhile). `then` hears false, and the
    // keyboard stays where it is, when no such window is known, the request cannot be made, or
    // the window has not taken the keyboard within kLimit. Calls made while one waits wait
    // with it.
    void whenTheKeyboardIsAway(std::function<void(bool away)> then);

  private:
    FocusHandBack(platform::workspace::WindowFocus& focus,
                  platform::concurrency::MainQueue& mainQueue, std::int32_t ownProcess);

    bool isOwn(const std::optional<platform::workspace::SessionWindow>& window) const;
    void focusChanged(std::optional<platform::workspace::SessionWindow> window);
    void finish(bool away);

    platform::workspace::WindowFocus& focus_;
    platform::concurrency::MainQueue& mainQueue_;
    const std::int32_t ownProcess_;
    platform::concurrency::Subscription subscription_;
    std::optional<platform::workspace::SessionWindow> focused_;
    // The last window of another process that held the keyboard.
    std::optional<platform::workspace::SessionWindow> lastOther_;
    std::vector<std::function<void(bool)>> waiting_;
    platform::concurrency::MainTimer limit_;
};

}  // namespace talvoro
