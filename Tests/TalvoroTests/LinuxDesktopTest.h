#pragma once

// The fixture of the tests of the Linux backends against a real X server (Xvfb), a real session
// bus with the accessibility bus on it, and a Qt program of our own as the other application.
// Each test starts what it needs and skips, saying why, only where that cannot start; the
// session bus with the accessibility bus on it is the process's, named as the session bus of
// every test (AccessibilitySession says why).

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Desktop/Accessibility/AtspiAccessibility.h"
#include "Platform/Time/Clock.h"
#include "TalvoroTests/DesktopSession.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace talvorotests {

// The other application and the accessibility bus answer in their own time: a state they are
// moving to is asked for again until it shows, for up to ten seconds of real time.
class Patience {
  public:
    bool more() const { return std::chrono::steady_clock::now() < deadline_; }

  private:
    std::chrono::steady_clock::time_point deadline_ =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
};

// Qt's headers are parsed by LinuxDesktopTest.cpp alone, behind the application, event loop and
// window below, rather than by every test of the desktop.

// The test process's own Qt application, on the display that DISPLAY names.
class QtApplication {
  public:
    QtApplication();
    ~QtApplication();
    QtApplication(const QtApplication&) = delete;
    QtApplication& operator=(const QtApplication&) = delete;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Runs what Qt has waiting, as the application's event loop would between our calls.
void pumpQt();

// A window of the test process's own, standing for one of the application's windows.
class QtWindow {
  public:
    // Made hidden, `width` by `height`.
    QtWindow(int width, int height);
    ~QtWindow();
    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    void show();
    void requestActivate();
    bool isExposed() const;
    // The display's number for the window.
    std::uint64_t winId() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

class LinuxDesktopTest : public testing::Test {
  protected:
    void SetUp() override {
        if (display.failure()) {
            GTEST_SKIP() << "no X server for the test: " << *display.failure();
        }
        displayVariable.emplace("DISPLAY", display.name());
        platformVariable.emplace("QT_QPA_PLATFORM", "xcb");
        // Named before anything of the test can ask for the session bus: libdbus keeps the
        // first one a process uses (Qt asks for it as soon as the test starts Qt).
        session = &AccessibilitySession::shared();
        if (!session->failure()) {
            busVariable.emplace("DBUS_SESSION_BUS_ADDRESS", session->sessionBusAddress());
        }
        // The desktop's accessibility is on, as wherever the other application's fields are
        // read: our Qt joins the accessibility bus too. Qt reads this once per process, when
        // it first finds the bus, so it holds for every test.
        accessibilityVariable.emplace("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    void startQt() { application = std::make_unique<QtApplication>(); }

    void startAccessibility() {
        if (session->failure()) {
            GTEST_SKIP() << "no session bus for the test: " << *session->failure();
        }
        atspi = std::make_unique<platform::accessibility::AtspiAccessibility>(
            display.name(), std::make_shared<platform::time::SystemClock>());
        if (!atspi->isConnected()) {
            GTEST_SKIP() << "the accessibility bus did not answer";
        }
    }

    // Starts the other application, on the test's session bus when `withBus`. With the
    // accessibility service started, it waits until the application has joined the
    // accessibility bus, which its toolkit does in its own time after its window shows.
    void startTarget(bool withBus) {
        target.emplace(display.name(), withBus ? session->sessionBusAddress() : "");
        if (target->failure()) {
            GTEST_SKIP() << *target->failure();
        }
        if (withBus && atspi) {
            const std::string absent = "atspi:no-application:" + std::to_string(target->pid());
            bool joined = false;
            for (const Patience patience; patience.more() && !joined;) {
                pumpQtIfStarted();
                joined = atspi->applicationElement(target->pid()).identity() != absent;
            }
            ASSERT_TRUE(joined) << "the other application never joined the accessibility bus";
        }
    }

    // What the other application reads from the clipboard ("clipboard <types>|<text>"), our
    // event loop answering its requests meanwhile. Now and then its toolkit gets the text but
    // an empty list of types from an owner that offers some; such a read is made again.
    std::string clipboardSeenByTarget() { return seenByTarget("clipboard"); }
    // The same of the primary selection ("selection <types>|<text>").
    std::string selectionSeenByTarget() { return seenByTarget("selection"); }

    std::string seenByTarget(const std::string& command) {
        std::string answer;
        for (int attempt = 0; attempt < 5; ++attempt) {
            answer = target->command(command, pumpQt);
            if (!answer.starts_with(command + " |") || answer == command + " |") {
                break;
            }
        }
        return answer;
    }

    // Runs what our Qt has waiting, when the test started it: our process may be on the
    // accessibility bus too, and the bus waits for its answers.
    void pumpQtIfStarted() {
        if (application) {
            pumpQt();
        }
    }

    // Types a key through XTest, with Control or Shift held when asked.
    void typeKey(KeySym symbol, bool control = false, bool shift = false) {
        Display* x = XOpenDisplay(display.name().c_str());
        ASSERT_NE(x, nullptr);
        const KeyCode controlKey = XKeysymToKeycode(x, XK_Control_L);
        const KeyCode shiftKey = XKeysymToKeycode(x, XK_Shift_L);
        const KeyCode key = XKeysymToKeycode(x, symbol);
        if (control) {
            XTestFakeKeyEvent(x, controlKey, True, CurrentTime);
        }
        if (shift) {
            XTestFakeKeyEvent(x, shiftKey, True, CurrentTime);
        }
        XTestFakeKeyEvent(x, key, True, CurrentTime);
        XTestFakeKeyEvent(x, key, False, CurrentTime);
        if (shift) {
            XTestFakeKeyEvent(x, shiftKey, False, CurrentTime);
        }
        if (control) {
            XTestFakeKeyEvent(x, controlKey, False, CurrentTime);
        }
        XSync(x, False);
        XCloseDisplay(x);
    }

    VirtualDisplay display;
    std::optional<testsupport::ScopedEnvironmentVariable> displayVariable;
    std::optional<testsupport::ScopedEnvironmentVariable> platformVariable;
    std::optional<testsupport::ScopedEnvironmentVariable> busVariable;
    std::optional<testsupport::ScopedEnvironmentVariable> accessibilityVariable;
    // The process's (AccessibilitySession says why).
    AccessibilitySession* session = nullptr;
    std::unique_ptr<QtApplication> application;
    std::unique_ptr<platform::accessibility::AtspiAccessibility> atspi;
    std::optional<TargetApplication> target;
};

}  // namespace talvorotests
