#include "Platform/Desktop/Events/X11KeyEventSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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
        return until(
            [&](const KeyEvent& event) { return event.type == type && event.keyCode == key; });
    }
    std::vector<KeyEvent> until(const KeyEvent& wanted) {
        return until([&](const KeyEvent& event) { return event == wanted; });
    }
    std::vector<KeyEvent> until(const std::function<bool(const KeyEvent&)>& wanted) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s,
                          [&] { return std::any_of(events_.begin(), events_.end(), wanted); });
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

// The Control bit of an X key event's modifier state.
constexpr unsigned kControlMask = 0x4;

// "+v" for a press of V, "-v" for its release.
std::vector<std::string> names(const std::vector<X11TestWindow::Key>& keys) {
    std::vector<std::string> result;
    for (const auto& key : keys) {
        result.push_back(std::string(key.press ? "+" : "-") + key.keysym);
    }
    return result;
}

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
    // A request answered on the posting connection: the server has all our keys before the
    // hand's, which come over another connection.
    keys->isKeyDown(keycodes::ansiV);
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
    EXPECT_NE(received[1].state & kControlMask, 0u) << "Control held";
}

TEST_F(X11KeyEventSystemTest, ASwallowedKeyNeverReachesTheWindowAndOthersDo) {
    auto watching = tap(keycodes::function);
    ASSERT_NE(watching, nullptr);
    watching->setSwallowableKeys({keycodes::function});
    // The grab is in place once the tap has decided on a later key.
    window->type("x");
    record.until(KeyEventType::keyUp, keycodes::ansiX);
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

// Where the user's press of a swallowed key lands among the keys of our paste. Pressing it
// grabs the keyboard, and a grab takes every key the server gets from then on, ours too.
enum class PressLands { beforeThePaste, whileItsKeysAreDown, afterIt };

class OurPasteAndAHeldSwallowedKeyTest : public X11KeyEventSystemTest,
                                         public testing::WithParamInterface<PressLands> {};

TEST_P(OurPasteAndAHeldSwallowedKeyTest, ThePasteReachesTheWindowOnceAndNoKeyIsLeftDown) {
    auto watching = tap(keycodes::function);
    ASSERT_NE(watching, nullptr);
    watching->setSwallowableKeys({keycodes::function});
    // The grab is in place once the tap has decided on a later key.
    window->type("x");
    record.until(KeyEventType::keyUp, keycodes::ansiX);
    window->keysUntil("x", false);
    record.clear();

    const PressLands lands = GetParam();
    if (lands == PressLands::beforeThePaste) {
        window->post("Menu", true);
        // The press has landed before our paste only once the tap has it: the window's
        // connection is not ours, and the server may take our V first.
        record.until(KeyEventType::flagsChanged, keycodes::function);
    }
    keys->post({KeyEventType::keyDown, keycodes::ansiV, eventflags::command, talvoroEventMarker});
    if (lands == PressLands::whileItsKeysAreDown) {
        const auto vIsDown = [&] {
            const auto down = window->keysDown();
            return std::find(down.begin(), down.end(), "v") != down.end();
        };
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!vIsDown() && std::chrono::steady_clock::now() < limit) {
        }
        ASSERT_TRUE(vIsDown()) << "our V never went down";
        window->post("Menu", true);
    }
    keys->post({KeyEventType::keyUp, keycodes::ansiV, eventflags::command, talvoroEventMarker});
    // A request answered on the posting connection: the server has all our keys before the
    // hand does anything more.
    keys->isKeyDown(keycodes::ansiV);
    if (lands == PressLands::afterIt) {
        window->post("Menu", true);
    }
    auto received = window->keysUntil("v", true);
    ASSERT_FALSE(received.empty()) << "the paste never reached the window";
    EXPECT_NE(received.back().state & kControlMask, 0u) << "V without Control";
    window->post("Menu", false);
    // The Menu key, standing for Fn, comes as a modifier.
    const KeyEvent menuUp{KeyEventType::flagsChanged, keycodes::function, 0, 0};
    const auto events = record.until(menuUp);
    window->type("z");
    const auto later = window->keysUntil("z", false);
    received.insert(received.end(), later.begin(), later.end());

    const auto typed = names(received);
    EXPECT_EQ(std::count(typed.begin(), typed.end(), "+v"), 1) << testing::PrintToString(typed);
    EXPECT_EQ(std::count(typed.begin(), typed.end(), "+Menu"), 0) << testing::PrintToString(typed);
    EXPECT_EQ(std::count(typed.begin(), typed.end(), "-Menu"), 0) << testing::PrintToString(typed);
    EXPECT_EQ(window->keysDown(), std::vector<std::string>{});
    // The tap tells our keys from the user's held key.
    for (const KeyEvent& event : events) {
        if (event.keyCode == keycodes::function) {
            EXPECT_EQ(event.sourceUserData, 0);
        } else {
            EXPECT_EQ(event.sourceUserData, talvoroEventMarker) << event.keyCode;
        }
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), menuUp);
}

INSTANTIATE_TEST_SUITE_P(Landings, OurPasteAndAHeldSwallowedKeyTest,
                         testing::Values(PressLands::beforeThePaste,
                                         PressLands::whileItsKeysAreDown, PressLands::afterIt),
                         [](const auto& landing) {
                             switch (landing.param) {
                                 case PressLands::beforeThePaste:
                                     return "BeforeThePaste";
                                 case PressLands::whileItsKeysAreDown:
                                     return "WhileItsKeysAreDown";
                                 case PressLands::afterIt:
                                     return "AfterIt";
                             }
                             return "";
                         });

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
    // Answered on the posting connection: the server has our keys before the hand's Z.
    keys->isKeyDown(keycodes::ansiPeriod);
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
