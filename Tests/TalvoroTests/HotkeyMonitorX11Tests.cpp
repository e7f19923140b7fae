#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Events/X11KeyEventSystem.h"
#include "Platform/System/Environment.h"
#include "Platform/Time/ManualClock.h"
#include "Talvoro/HotkeyMonitor.h"
#include "TalvoroTests/MonitorHarness.h"
#include "TestSupport/X11TestWindow.h"
#include "TestSupport/XvfbRig.h"

namespace talvoro {
namespace {

using namespace platform::events;
using Kind = HotkeyMonitor::Event::Kind;
using namespace std::chrono_literals;

// The session's keyboard as the monitor gets it, with what the monitor's tap has seen, so that
// the test knows when the tap has caught up with the keys typed so far.
class WatchedKeys final : public KeyEventSystem {
  public:
    explicit WatchedKeys(KeyEventSystem& keys) : keys_(keys) {}

    std::unique_ptr<KeyEventTap> createTap(platform::concurrency::RunLoop& runLoop,
                                           platform::concurrency::RunLoopMode mode,
                                           KeyEventTapCallback callback) override {
        return keys_.createTap(runLoop, mode, [this, callback](const KeyEvent& event) {
            const TapVerdict verdict = callback(event);
            std::lock_guard lock(mutex_);
            seen_.push_back(event);
            changed_.notify_all();
            return verdict;
        });
    }
    bool isKeyDown(KeyCode key) override { return keys_.isKeyDown(key); }
    EventFlags currentFlags() override { return keys_.currentFlags(); }
    void post(const KeyEvent& event) override { keys_.post(event); }
    std::shared_ptr<const KeyboardLayout> currentLayout() override { return keys_.currentLayout(); }
    std::optional<double> secondsSinceLastInput() override { return keys_.secondsSinceLastInput(); }

    // Waits until the tap has decided on a key-up of `key`: the keys it swallows are grabbed
    // by then as its verdicts left them.
    bool sawKeyUp(KeyCode key) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] {
            for (const auto& event : seen_) {
                if (event.type == KeyEventType::keyUp && event.keyCode == key) {
                    return true;
                }
            }
            return false;
        });
    }
    void forget() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

  private:
    KeyEventSystem& keys_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<KeyEvent> seen_;
};

class HotkeyMonitorOnXTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!rig.running()) {
            GTEST_SKIP() << rig.reason();
        }
        window = std::make_unique<testsupport::X11TestWindow>(rig.name());
        x11 = std::make_unique<X11KeyEventSystem>(rig.name(), clock);
        keys = std::make_unique<WatchedKeys>(*x11);
        monitor = std::make_unique<HotkeyMonitor>(*keys, mainQueue, clock);
        monitor->onEvent = [this](const HotkeyMonitor::Event& event) {
            events.push_back(event.kind);
        };
        monitor->onTapReady = [this](bool ready) { tapReady.push_back(ready); };
        monitor->start();
        waitForCallbacks([&] { return !tapReady.empty(); });
        ASSERT_EQ(tapReady, std::vector<bool>{true});
        catchUp();
    }

    void TearDown() override { monitor.reset(); }

    // Types a key no one cares about and waits until the tap has decided on it.
    void catchUp() {
        keys->forget();
        window->type("x");
        ASSERT_TRUE(keys->sawKeyUp(keycodes::ansiX));
        window->keysUntil("x", false);
    }

    template <typename Done>
    void waitForCallbacks(Done done) {
        while (!done()) {
            ASSERT_TRUE(mainQueue.waitForWork(10s)) << "the monitor never reported";
            mainQueue.runUntilIdle();
        }
    }

    // What the window received up to the "z" typed now.
    std::vector<std::string> windowKeysThroughZ() {
        window->type("z");
        std::vector<std::string> names;
        for (const auto& key : window->keysUntil("z", false)) {
            names.push_back(std::string(key.press ? "+" : "-") + key.keysym);
        }
        return names;
    }

    testsupport::XvfbRig rig;
    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    std::unique_ptr<testsupport::X11TestWindow> window;
    std::unique_ptr<X11KeyEventSystem> x11;
    std::unique_ptr<WatchedKeys> keys;
    platform::concurrency::MainQueue mainQueue;
    std::unique_ptr<HotkeyMonitor> monitor;
    std::vector<Kind> events;
    std::vector<bool> tapReady;
};

TEST_F(HotkeyMonitorOnXTest, AWindowOfOursSeesRightOptionButNeverFn) {
    window->type("Menu");
    waitForCallbacks([&] { return events.size() == 2; });
    EXPECT_EQ(events, (std::vector<Kind>{Kind::pressed, Kind::released}));
    EXPECT_EQ(windowKeysThroughZ(), (std::vector<std::string>{"+z", "-z"}));

    monitor->updateShared(
        [](HotkeyMonitor::Shared& shared) { shared.hotkey = Hotkey::rightOption; });
    catchUp();
    window->type("Alt_R");
    waitForCallbacks([&] { return events.size() == 4; });
    EXPECT_EQ(events,
              (std::vector<Kind>{Kind::pressed, Kind::released, Kind::pressed, Kind::released}));
    EXPECT_EQ(windowKeysThroughZ(), (std::vector<std::string>{"+Alt_R", "-Alt_R", "+z", "-z"}));
    // With right Option chosen, the Menu key is an ordinary key again.
    window->type("Menu");
    EXPECT_EQ(windowKeysThroughZ(), (std::vector<std::string>{"+Menu", "-Menu", "+z", "-z"}));
}

TEST_F(HotkeyMonitorOnXTest, EscIsSwallowedOnlyWhileBusy) {
    window->type("Escape");
    EXPECT_EQ(windowKeysThroughZ(), (std::vector<std::string>{"+Escape", "-Escape", "+z", "-z"}));
    // The window has the keys, which it gets whatever the tap decides: the tap must have
    // decided on this Esc too before the dictation starts, or it would judge it busy.
    catchUp();

    monitor->updateShared([](HotkeyMonitor::Shared& shared) { shared.busy = true; });
    catchUp();
    window->type("Escape");
    waitForCallbacks([&] { return !events.empty(); });
    EXPECT_EQ(events, std::vector<Kind>{Kind::escape});
    EXPECT_EQ(windowKeysThroughZ(), (std::vector<std::string>{"+z", "-z"}));

    monitor->updateShared([](HotkeyMonitor::Shared& shared) { shared.busy = false; });
    catchUp();
    window->type("Escape");
    const auto received = windowKeysThroughZ();
    EXPECT_NE(std::find(received.begin(), received.end(), "+Escape"), received.end());
    EXPECT_EQ(events, std::vector<Kind>{Kind::escape});
}

TEST_F(HotkeyMonitorOnXTest, OurMarkedPasteWhileHeldIsNoChordButAnotherToolsKeyIs) {
    window->post("Menu", true);
    waitForCallbacks([&] { return events.size() == 1; });
    keys->post({KeyEventType::keyDown, keycodes::ansiV, eventflags::command, talvoroEventMarker});
    keys->post({KeyEventType::keyUp, keycodes::ansiV, eventflags::command, talvoroEventMarker});
    // Answered on the posting connection: the server has our paste while the key is held,
    // before the hand's release comes over another connection.
    keys->isKeyDown(keycodes::ansiV);
    window->post("Menu", false);
    waitForCallbacks([&] { return events.size() == 2; });
    EXPECT_EQ(events, (std::vector<Kind>{Kind::pressed, Kind::released}));

    // Another key than V: here our sends and the test's share XTest's device, and a send of a
    // key still down there is dropped, leaving its note to claim the next V.
    window->post("Menu", true);
    window->type("b");
    window->post("Menu", false);
    waitForCallbacks([&] { return events.size() == 4; });
    EXPECT_EQ(events,
              (std::vector<Kind>{Kind::pressed, Kind::released, Kind::pressed, Kind::chord}));
}

TEST(HotkeyMonitorDisplayTest, ADisplayNotUpYetIsRetriedUntilItAnswers) {
    testsupport::XvfbRig rig;
    if (!rig.running()) {
        GTEST_SKIP() << rig.reason();
    }
    const auto previous = platform::system::environmentValue("DISPLAY");
    platform::system::setEnvironmentValue("DISPLAY", std::nullopt);
    {
        MonitorHarness harness;
        X11KeyEventSystem x11("", harness.clock);
        HotkeyMonitor monitor(x11, harness.mainQueue, harness.clock);
        std::vector<bool> ready;
        monitor.onTapReady = [&](bool value) { ready.push_back(value); };
        monitor.start();
        ASSERT_TRUE(harness.mainQueue.waitForWork(10s));
        harness.mainQueue.runUntilIdle();
        EXPECT_EQ(ready, std::vector<bool>{false});
        // The failed try has set its retry on the clock before the clock moves.
        ASSERT_TRUE(monitor.runLoop()->drain());
        // The display comes up: the next try finds it.
        platform::system::setEnvironmentValue("DISPLAY", rig.name());
        harness.clock->advance(HotkeyMonitor::kRetryInterval);
        ASSERT_TRUE(monitor.runLoop()->drain());
        harness.mainQueue.runUntilIdle();
        EXPECT_EQ(ready, (std::vector<bool>{false, true}));
    }
    platform::system::setEnvironmentValue("DISPLAY", previous);
}

}  // namespace
}  // namespace talvoro
