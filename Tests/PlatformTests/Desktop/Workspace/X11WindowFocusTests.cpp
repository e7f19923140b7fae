// The keyboard focus of an X display of the test's own: windows of made-up processes (their
// _NET_WM_PID), focused by the test as a window manager or a click would, followed and handed
// back, with and without a window manager that takes activation requests.
#include "Platform/Desktop/Workspace/X11WindowFocus.h"

// GoogleTest before Xlib, whose macros (None, Bool) would rename what GoogleTest declares.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "TestSupport/XvfbRig.h"

namespace {

using namespace std::chrono_literals;
using platform::workspace::SessionWindow;
using platform::workspace::X11WindowFocus;

class X11WindowFocusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!xvfb.running()) {
            GTEST_SKIP() << "no virtual display: " << xvfb.reason();
        }
        x = XOpenDisplay(xvfb.name().c_str());
        ASSERT_NE(x, nullptr);
        root = DefaultRootWindow(x);
    }
    void TearDown() override {
        subscription.cancel();
        focus.reset();
        if (x != nullptr) {
            XCloseDisplay(x);
        }
    }

    // A top-level window of the process `processID` (none: a window that does not say).
    Window window(std::optional<long> processID, Window parent = 0) {
        const Window made =
            XCreateSimpleWindow(x, parent != 0 ? parent : root, 0, 0, 100, 100, 0, 0, 0);
        if (processID) {
            XChangeProperty(x, made, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&*processID),
                            1);
        }
        XMapWindow(x, made);
        XSync(x, False);
        return made;
    }
    void give(Window to) {
        XSetInputFocus(x, to, RevertToParent, CurrentTime);
        XSync(x, False);
    }
    Window inputFocus() {
        Window focused = None;
        int revert = 0;
        XGetInputFocus(x, &focused, &revert);
        return focused;
    }

    void follow() {
        focus = X11WindowFocus::open(xvfb.name());
        ASSERT_NE(focus, nullptr);
        subscription = focus->observe(
            queue, [this](std::optional<SessionWindow> window) { heard.push_back(window); });
    }
    // Runs the queue until the focus's news ends with `expected`, for up to ten seconds of
    // real time: the server's events reach the focus's thread in their own time.
    bool hears(std::optional<SessionWindow> expected, const std::function<void()>& meanwhile = {}) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (meanwhile) {
                meanwhile();
            }
            queue.runUntilIdle();
            if (!heard.empty() && heard.back() == expected) {
                return true;
            }
            queue.waitForWork(20ms);
        }
        return false;
    }

    testsupport::XvfbRig xvfb;
    Display* x = nullptr;
    Window root = 0;
    platform::concurrency::MainQueue queue;
    std::unique_ptr<X11WindowFocus> focus;
    std::vector<std::optional<SessionWindow>> heard;
    platform::concurrency::Subscription subscription;
};

TEST_F(X11WindowFocusTest, EveryChangeIsHeardAsTheApplicationsWindowWithItsProcess) {
    const Window editor = window(4101);
    const Window inside = window(std::nullopt, editor);
    const Window other = window(4102);
    const Window silent = window(std::nullopt);
    give(inside);
    follow();
    EXPECT_EQ(focus->focusedWindow(), (SessionWindow{editor, 4101}))
        << "the application's window around the focus";

    give(other);
    EXPECT_TRUE(hears(SessionWindow{other, 4102}));
    give(silent);
    EXPECT_TRUE(hears(SessionWindow{silent, 0})) << "a window that names no process";
    give(None);
    EXPECT_TRUE(hears(std::nullopt));
    EXPECT_EQ(focus->focusedWindow(), std::nullopt);
    give(inside);
    EXPECT_TRUE(hears(SessionWindow{editor, 4101}));
}

TEST_F(X11WindowFocusTest, WithoutAWindowManagerTheFocusGoesBackWhereTheUserLeftIt) {
    const Window editor = window(4101);
    const Window inside = window(std::nullopt, editor);
    const Window ours = window(4200);
    give(inside);
    follow();
    give(ours);
    ASSERT_TRUE(hears(SessionWindow{ours, 4200}));

    EXPECT_TRUE(focus->activate(SessionWindow{editor, 4101}));
    EXPECT_TRUE(hears(SessionWindow{editor, 4101}));
    EXPECT_EQ(inputFocus(), inside);

    give(ours);
    ASSERT_TRUE(hears(SessionWindow{ours, 4200}));
    XDestroyWindow(x, inside);
    XSync(x, False);
    EXPECT_TRUE(focus->activate(SessionWindow{editor, 4101})) << "the window itself takes it";
    EXPECT_TRUE(hears(SessionWindow{editor, 4101}));
    EXPECT_EQ(inputFocus(), editor);

    XDestroyWindow(x, editor);
    XSync(x, False);
    EXPECT_FALSE(focus->activate(SessionWindow{editor, 4101})) << "a window that is gone";
}

// A stand-in for a window manager: it takes activation requests and is the only one that moves
// the focus, naming the active window on the root as window managers do.
class StandInWindowManager {
  public:
    explicit StandInWindowManager(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        root_ = DefaultRootWindow(x_);
        active_ = XInternAtom(x_, "_NET_ACTIVE_WINDOW", False);
        check_ = XCreateSimpleWindow(x_, root_, 0, 0, 1, 1, 0, 0, 0);
        const Atom checkAtom = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
        for (const Window on : {root_, check_}) {
            XChangeProperty(x_, on, checkAtom, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&check_), 1);
        }
        XChangeProperty(x_, root_, XInternAtom(x_, "_NET_SUPPORTED", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&active_), 1);
        XSelectInput(x_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(x_, False);
    }
    ~StandInWindowManager() { XCloseDisplay(x_); }

    // Handles the requests that came: each activation request, as the user's, activates its
    // window. Answers the requests' source indications.
    std::vector<long> handle() {
        std::vector<long> sources;
        while (XPending(x_) > 0) {
            XEvent event;
            XNextEvent(x_, &event);
            if (event.type == ClientMessage && event.xclient.message_type == active_) {
                sources.push_back(event.xclient.data.l[0]);
                const Window window = event.xclient.window;
                XSetInputFocus(x_, window, RevertToParent, CurrentTime);
                XChangeProperty(x_, root_, active_, XA_WINDOW, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&window), 1);
            } else if (event.type == MapRequest) {
                XMapWindow(x_, event.xmaprequest.window);
            }
        }
        XSync(x_, False);
        return sources;
    }

  private:
    Display* x_;
    Window root_ = 0;
    Window check_ = 0;
    Atom active_ = 0;
};

TEST_F(X11WindowFocusTest, AWindowManagerIsAskedToActivateTheWindowAsTheUserWould) {
    const Window editor = window(4101);
    const Window ours = window(4200);
    StandInWindowManager manager(xvfb.name());
    give(editor);
    follow();
    give(ours);
    ASSERT_TRUE(hears(SessionWindow{ours, 4200}));

    ASSERT_TRUE(focus->activate(SessionWindow{editor, 4101}));
    std::vector<long> sources;
    EXPECT_TRUE(hears(SessionWindow{editor, 4101}, [&] {
        const auto handled = manager.handle();
        sources.insert(sources.end(), handled.begin(), handled.end());
    }));
    EXPECT_EQ(sources, std::vector<long>{2}) << "one request, from a pager: the user's own";
    EXPECT_EQ(inputFocus(), editor);
}

}  // namespace
