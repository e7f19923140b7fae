// A dictation started while the last one is being pasted, on a real X server: the controller
// runs on the simulated microphone and the scripted speech models, but its key monitor taps the
// display's keys, its paste is posted there, and a Qt field of another program takes it. The
// dictation key goes down again before, while and after the first paste's keys are down; the
// grab that holds the keyboard for it must neither take the paste nor leave a key down.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Events/X11KeyEventSystem.h"
#include "Platform/Desktop/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Time/Clock.h"
#include "Talvoro/AppModel.h"
#include "TalvoroTestSupport/DictationRig.h"
#include "TalvoroTests/LinuxDesktopTest.h"
#include "TestSupport/X11TestWindow.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using platform::events::EventFlags;
using platform::events::KeyboardLayout;
using platform::events::KeyEvent;
using platform::events::KeyEventSystem;
using platform::events::KeyEventTap;
using platform::events::KeyEventTapCallback;
using platform::events::KeyEventType;
using platform::events::SimulatedKeyEventSystem;
using platform::events::TapVerdict;
using platform::events::X11KeyEventSystem;
namespace keycodes = platform::events::keycodes;
using talvorotests::LinuxDesktopTest;
using talvorotests::Patience;
using talvorotests::pumpQt;

// When the user's hand presses the dictation key again during the first paste.
enum class SecondPress { beforeThePastesKeys, whileTheyAreDown, afterThem };

// The display's keys, as the controller uses them, with the user's hand pressing the dictation
// key (the Menu key) at one moment of the first paste, and a record of what the tap has seen.
class KeysWithAHandInThePaste final : public KeyEventSystem {
  public:
    KeysWithAHandInThePaste(const std::string& display, testsupport::X11TestWindow& hand,
                            SecondPress when)
        : display_(display, std::make_shared<platform::time::SystemClock>()),
          hand_(hand),
          when_(when) {}

    std::unique_ptr<KeyEventTap> createTap(platform::concurrency::RunLoop& runLoop,
                                           platform::concurrency::RunLoopMode mode,
                                           KeyEventTapCallback callback) override {
        return display_.createTap(runLoop, mode, [this, callback](const KeyEvent& event) {
            const TapVerdict verdict = callback(event);
            std::lock_guard lock(mutex_);
            seen_.push_back(event);
            changed_.notify_all();
            return verdict;
        });
    }
    bool isKeyDown(platform::events::KeyCode key) override { return display_.isKeyDown(key); }
    EventFlags currentFlags() override { return display_.currentFlags(); }
    std::shared_ptr<const KeyboardLayout> currentLayout() override {
        return display_.currentLayout();
    }
    std::optional<double> secondsSinceLastInput() override {
        return display_.secondsSinceLastInput();
    }

    void post(const KeyEvent& event) override {
        const bool down = event.type == KeyEventType::keyDown;
        if (down && when_ == SecondPress::beforeThePastesKeys) {
            pressOnce();
        }
        display_.post(event);
        if (down && when_ == SecondPress::whileTheyAreDown) {
            // The server has the paste's keys down once it shows them so.
            const auto vIsDown = [this] {
                const auto keys = hand_.keysDown();
                return std::find(keys.begin(), keys.end(), "v") != keys.end();
            };
            for (const Patience patience; patience.more() && !vIsDown();) {
            }
            EXPECT_TRUE(vIsDown()) << "the paste's V never went down";
            pressOnce();
        }
        if (!down && when_ == SecondPress::afterThem) {
            // Answered on the posting connection: the server has the paste's keys.
            display_.isKeyDown(keycodes::ansiV);
            pressOnce();
        }
    }

    bool pressed() const { return pressed_; }

    // Waits until the tap has decided on a release of the modifier: it has set up the grabs
    // of the keys it swallows before.
    bool sawRelease(platform::events::KeyCode modifier) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] {
            return std::any_of(seen_.begin(), seen_.end(), [&](const KeyEvent& event) {
                return event.keyCode == modifier && event.type == KeyEventType::flagsChanged &&
                       event.flags == 0;
            });
        });
    }

  private:
    void pressOnce() {
        if (!pressed_) {
            pressed_ = true;
            hand_.post("Menu", true);
        }
    }

    X11KeyEventSystem display_;
    testsupport::X11TestWindow& hand_;
    SecondPress when_;
    bool pressed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<KeyEvent> seen_;
};

class DictationWhilePastingTest : public LinuxDesktopTest,
                                  public testing::WithParamInterface<SecondPress> {};

TEST_P(DictationWhilePastingTest, BothTextsArriveOnceInOrderAndNoKeyIsLeftDown) {
    startQt();
    // The hand's window comes first: the other program takes the focus from it.
    testsupport::X11TestWindow hand(display.name());
    startTarget(false);
    ASSERT_EQ(target->command("focus line"), "focused line");
    auto board = platform::pasteboard::ClipboardPasteboard::open();
    ASSERT_NE(board, nullptr);
    KeysWithAHandInThePaste* keys = nullptr;
    talvorotests::DictationRig::Options options;
    options.pasteboard = board.get();
    options.keys = [&](SimulatedKeyEventSystem&) {
        auto made = std::make_unique<KeysWithAHandInThePaste>(display.name(), hand, GetParam());
        keys = made.get();
        return made;
    };
    talvorotests::DictationRig rig(options);
    ASSERT_NE(keys, nullptr);
    // The paste's V stays down here while the hand presses the dictation key, which takes the
    // test round trips to the server; under load they may outlast the server's repeat delay,
    // and the repeated V would paste the text again. The program itself releases the key as
    // soon as it has pressed it.
    hand.stopRepeating("v");
    hand.type("Shift_L");
    ASSERT_TRUE(keys->sawRelease(keycodes::shift)) << "the key monitor's tap never saw a key";

    // Runs the controller and answers the field's reads of the clipboard until `done`.
    const auto until = [&](const std::function<bool()>& done) {
        for (const Patience patience; patience.more() && !done();) {
            pumpQt();
            rig.settle();
            rig.mainQueue->waitForWork(10ms);
        }
        return done();
    };
    const auto capture = [&] { return rig.model->capture().value(); };
    const auto fieldText = [&] {
        return target->command("text line", [&] {
            pumpQt();
            rig.settle();
        });
    };

    hand.post("Menu", true);
    ASSERT_TRUE(until([&] { return capture() != AppModel::Capture::idle; }))
        << "the first press never reached the controller";
    rig.speak("hello world");
    hand.post("Menu", false);
    ASSERT_TRUE(until([&] { return capture() == AppModel::Capture::tail; }));
    // The test clock moves only while the first dictation's tail lasts. Its paste brings the
    // second press, which may start the next capture within the same steps; a clock run on
    // through that capture would pass the clipboard's restore before the field, on real time,
    // has read the paste, and the field would paste the restored clipboard instead.
    for (int chunk = 0; chunk < 50 && capture() == AppModel::Capture::tail; ++chunk) {
        rig.speak(std::vector<float>(talvorotests::DictationRig::kChunk, 0.0f));
    }
    // The first dictation is pasted, and the hand presses the key again as it is.
    ASSERT_TRUE(until([&] { return keys->pressed() && capture() != AppModel::Capture::idle; }))
        << "the second press never reached the controller";
    ASSERT_TRUE(until([&] { return fieldText() == "text hello world "; })) << fieldText();

    rig.speak("meet at noon");
    hand.post("Menu", false);
    ASSERT_TRUE(until([&] { return capture() == AppModel::Capture::tail; }))
        << "the second dictation did not last until the key came up";
    rig.finishTail();
    EXPECT_TRUE(until([&] { return fieldText() == "text hello world meet at noon "; }))
        << fieldText();
    EXPECT_EQ(hand.keysDown(), std::vector<std::string>{});
    rig.waitForDeliveries();
}

INSTANTIATE_TEST_SUITE_P(Moments, DictationWhilePastingTest,
                         testing::Values(SecondPress::beforeThePastesKeys,
                                         SecondPress::whileTheyAreDown, SecondPress::afterThem),
                         [](const auto& moment) {
                             switch (moment.param) {
                                 case SecondPress::beforeThePastesKeys:
                                     return "BeforeThePastesKeys";
                                 case SecondPress::whileTheyAreDown:
                                     return "WhileTheyAreDown";
                                 case SecondPress::afterThem:
                                     return "AfterThem";
                             }
                             return "";
                         });

}  // namespace
}  // namespace talvoro
