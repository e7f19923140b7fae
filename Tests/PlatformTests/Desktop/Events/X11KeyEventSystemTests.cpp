#include "Platform/Desktop/Events/X11KeyEventSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Concurrency/RunLoop.h"
#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Time/ManualClock.h"
#include "TestSupport/X11TestWindow.h"
#include "TestSupport/XvfbRig.h"

using namespace platform::events;
using platform::concurrency::RunLoop;
using platform::concurrency::RunLoopMode;
using platform::time::ManualClock;
using testsupport::X11TestWindow;
using testsupport::XvfbRig;
using namespace std::chrono_literals;

namespace {

// The first key of the layout that types `wanted` with Command held, as the paster searches.
std::optional<KeyCode> keyTyping(const KeyboardLayout& layout, char16_t wanted) {
    for (KeyCode key = 0; key < 128; ++key) {
        const auto text = layout.translate(key, layoutmodifiers::command);
        if (text && text->size() == 1 && (*text)[0] == wanted) {
            return key;
        }
    }
    return std::nullopt;
}

// What a tap saw, for the test's thread to wait on.
class TapRecord {
  public:
    TapVerdict see(const KeyEvent& event, KeyCode swallowed) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
        return event.keyCode == swallowed ? TapVerdict::swallow : TapVerdict::pass;
    }
    // Waits until an event of `type` for `key` has been seen; every event seen until then.
    std::vector<KeyEvent> until(KeyEventType type, KeyCode key) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] {
            for (const auto& event : events_) {
                if (event.type == type && event.keyCode == key) {
                    return true;
                }
            }
            return false;
        });
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<KeyEvent> events_;
};

TEST(X11KeyEventSystemWithoutDisplayTest, IsNotReadyAndNeverFails) {
    X11KeyEventSystem keys(":65000", std::make_shared<ManualClock>());
    RunLoop loop("tap");
    EXPECT_EQ(
        keys.createTap(loop, RunLoopMode::common, [](const KeyEvent&) { return TapVerdict::pass; }),
        nullptr);
    EXPECT_FALSE(keys.isKeyDown(keycodes::function));
    EXPECT_EQ(keys.currentFlags(), 0u);
    EXPECT_EQ(keys.currentLayout(), nullptr);
    EXPECT_EQ(keys.secondsSinceLastInput(), std::nullopt);
    keys.post({KeyEventType::keyDown, keycodes::ansiV, eventflags::command, talvoroEventMarker});
    keys.post({KeyEventType::flagsChanged, 0xFFFF, ~EventFlags{0}, 0});
}

class X11KeyEventSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!rig.running()) {
            GTEST_SKIP() << rig.reason();
        }
        window = std::make_unique<X11TestWindow>(rig.name());
        keys = std::make_unique<X11KeyEventSystem>(rig.name(), clock);
    }

    std::unique_ptr<KeyEventTap> tap(KeyCode swallowed = 0xFFFF) {
        return keys->createTap(loop, RunLoopMode::common, [this, swallowed](const KeyEvent& e) {
            return record.see(e, swallowed);
        });
    }

    XvfbRig rig;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<X11TestWindow> window;
    std::unique_ptr<X11KeyEventSystem> keys;
    RunLoop loop{"tap", clock};
    TapRecord record;
};

TEST_F(X11KeyEventSystemTest, TheMenuKeyIsFnAndRightAltIsRightOption) {
    auto watching = tap();
    ASSERT_NE(watching, nullptr);
    window->post("Menu", true);
    EXPECT_TRUE(keys->isKeyDown(keycodes::function));
    EXPECT_EQ(keys->currentFlags() & eventflags::secondaryFn, eventflags::secondaryFn);
    window->post("Menu", false);
    window->post("Alt_R", true);
    EXPECT_TRUE(keys->isKeyDown(keycodes::rightOption));
    window->post("Alt_R", false);
    EXPECT_FALSE(keys->isKeyDown(keycodes::rightOption));
    const auto events = record.until(KeyEventType::flagsChanged, keycodes::rightOption);
    const EventFlags rightOption = eventflags::option | eventflags::rightOptionKey;
    const std::vector<KeyEvent> expected = {
        {KeyEventType::flagsChanged, keycodes::function, eventflags::secondaryFn, 0},
        {KeyEventType::flagsChanged, keycodes::function, 0, 0},
        {KeyEventType::flagsChanged, keycodes::rightOption, rightOption, 0},
    };
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(std::vector<KeyEvent>(events.begin(), events.begin() + 3), expected);
}

TEST_F(X11KeyEventSystemTest, OurPostsComeBackMarkedAndAnotherClientsDoNot) {
    auto watching = tap();
    ASSERT_NE(watching, nullptr);
    keys->post({KeyEventType::keyDown, keycodes::ansiV, eventflags::command, talvoroEventMarker});
    keys->post({KeyEventType::keyUp, keycodes::ansiV, eventflags::command, talvoroEventMarker});
    window->type("v");
    window->type("z");
    const auto events = record.until(KeyEventType::keyUp, keycodes::ansiZ);
    ASSERT_EQ(events.size(), 8u);
    // Control (Command here) goes down around V, all marked.
    EXPECT_EQ(events[0],
              (KeyEvent{KeyEventType::flagsChanged, keycodes::command,
                        eventflags::command | eventflags::leftCommandKey, talvoroEventMarker}));
    EXPECT_EQ(events[1].keyCode, keycodes::ansiV);
    EXPECT_EQ(events[1].sourceUserData, talvoroEventMarker);
    EXPECT_EQ(events[3],
              (KeyEvent{KeyEventType::flagsChanged, keycodes::command, 0, talvoroEventMarker}));
    EXPECT_EQ(events[4], (KeyEvent{KeyEventType::keyDown, keycodes::ansiV, 0, 0}));
    // The window received Control-V from our post.
    const auto received = window->keysUntil("z", false);
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received[1].keysym, "v");
    EXPECT_NE(received[1].state & 0x4u, 0u) << "Control held";
}

TEST_F(X11KeyEventSystemTest, ASwallowedKeyNeverReachesTheWindowAndOthersDo) {
    auto watching = tap(keycodes::function);
    ASSERT_NE(watching, nullptr);
    watching->setSwallowableKeys({keycodes::function});
    // The grab is in place once the tap has decided on a later key.
    window->type("x");
    record.until(KeyEventType::keyUp, keycodes::ansiX);
    const auto names = [](const std::vector<X11TestWindow::Key>& keys) {
        std::vector<std::string> result;
        for (const auto& key : keys) {
            result.push_back(std::string(key.press ? "+" : "-") + key.keysym);
        }
        return result;
    };
    window->post("Menu", true);
    window->post("Menu", false);
    window->type("z");
    EXPECT_EQ(names(window->keysUntil("z", false)),
              (std::vector<std::string>{"+x", "-x", "+z", "-z"}));

    // A key typed while the swallowed key is held comes to the tap alone: let through, it is
    // sent on. (The held key's release then reaches the window, as X ends the key's grab with
    // the keyboard's, but never its press.)
    window->post("Menu", true);
    window->post("a", true);
    const auto received = names(window->keysUntil("a", true));
    window->post("a", false);
    window->post("Menu", false);
    // Here the test's keys and ours share XTest's one device, on which a key sent on while
    // still held counts as the server's key repeat: it reaches the window as a repeat (a
    // release and a press) once the grab is given up.
    EXPECT_EQ(received.empty() ? "" : received.back(), "+a");
    EXPECT_EQ(std::find(received.begin(), received.end(), "+Menu"), received.end());
}

TEST_F(X11KeyEventSystemTest, TheLayoutSearchFindsVOnUsAndOnDvorak) {
    auto layout = keys->currentLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(keyTyping(*layout, u'v'), keycodes::ansiV);
    EXPECT_EQ(layout->translate(keycodes::ansiV, layoutmodifiers::shift), u"V");
    EXPECT_EQ(layout->translate(keycodes::f1, layoutmodifiers::none), std::nullopt);
    if (!testsupport::runProgram("setxkbmap",
                                 "-display " + rig.name() + " -layout us -variant dvorak")) {
        GTEST_SKIP() << "setxkbmap (x11-xkb-utils) cannot switch the layout";
    }
    layout = keys->currentLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(keyTyping(*layout, u'v'), keycodes::ansiPeriod);
    // A posted V now goes out on that key.
    auto watching = tap();
    keys->post({KeyEventType::keyDown, keycodes::ansiPeriod, 0, talvoroEventMarker});
    keys->post({KeyEventType::keyUp, keycodes::ansiPeriod, 0, talvoroEventMarker});
    window->type("z");
    const auto received = window->keysUntil("z", false);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].keysym, "v");
}

TEST_F(X11KeyEventSystemTest, TellsTheIdleTime) {
    const auto idle = keys->secondsSinceLastInput();
    ASSERT_TRUE(idle.has_value());
    EXPECT_GE(*idle, 0.0);
}

}  // namespace
