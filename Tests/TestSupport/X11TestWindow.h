#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A window of the test's own on an X display, holding the keyboard focus, that records the key
// events it receives; and the test's hand on the keyboard, XTest posts from its connection
// (which, like another tool's, carry no marker of the application's).
class X11TestWindow {
  public:
    struct Key {
        bool press = false;
        // The X key code and the keysym's name ("Menu", "Alt_R", "v").
        unsigned keycode = 0;
        std::string keysym;
        // The modifier state of the event (ControlMask and so on).
        unsigned state = 0;

        friend bool operator==(const Key&, const Key&) = default;
    };

    // Opens the display, maps a window and gives it the focus. Throws std::runtime_error when
    // the display does not answer.
    explicit X11TestWindow(const std::string& displayName);
    ~X11TestWindow();
    X11TestWindow(const X11TestWindow&) = delete;
    X11TestWindow& operator=(const X11TestWindow&) = delete;

    // The window that holds the keyboard focus, as the server says now; 0 for none.
    unsigned long focusedWindow() const;
    // Gives the keyboard focus to `window`, of any client, as a click on it under a window
    // manager would: at the server's current time, so that no earlier focus change of another
    // client outdates it. The server refuses the focus to a window that is not viewable yet
    // (one that another client has just created and asked to map): the focus is given once
    // the window is, and the call waits, at most `limit` of real time, until the server says
    // that the window holds it. Whether it does. The window must exist.
    bool focus(unsigned long window, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The X key code of the key whose keysym is named `keysym`.
    unsigned keycode(const std::string& keysym) const;
    // The keys down in the server's state now, by their keysyms' names (XQueryKeymap).
    std::vector<std::string> keysDown() const;

    // Turns the server's repeat off for the key whose keysym is named `keysym`, for every
    // client of the display, as long as the display runs: held down longer than the server's
    // repeat delay (660 ms), a key goes on being pressed again until it is released.
    void stopRepeating(const std::string& keysym);
    // Presses or releases the key through XTest and waits until the server has it.
    void post(const std::string& keysym, bool press);
    void type(const std::string& keysym);
    // Moves the pointer to (x, y) of the screen and clicks the first button `count` times in a
    // row through XTest (twice selects the word there in a terminal), waiting until the server
    // has the clicks.
    void click(int x, int y, int count = 1);

    // The top-level window of another client's that the process `pid` has mapped (the toolkit
    // names its process in the window's _NET_WM_PID), once there is one, waiting at most
    // `limit` of real time; none when there never is.
    std::optional<unsigned long> mappedWindowOf(
        pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Asks another client's window to close, as the close button of a window manager's frame
    // does (WM_DELETE_WINDOW).
    void close(unsigned long window) const;

    // Waits until the window has received a key event of `keysym` (pressed or released as
    // asked), at most `limit` of real time, and returns every key event it received until then
    // (that one included) since the last call; those before a missing one when it never came.
    std::vector<Key> keysUntil(const std::string& keysym, bool press,
                               std::chrono::milliseconds limit = std::chrono::seconds(10));

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace testsupport
