/*
 * Tests the simulated keyboard session and its layouts. Events from press(), type(), release() or
 * post() go first to the installed taps, which may swallow them, and then to the receivers and the
 * list of delivered events. Delivery is asynchronous, so drain() has to come before results are
 * read. Key state and idle time are kept apart from delivery and can be read at once. Time is a
 * ManualClock, so idle times are exact.
 */
#include "Platform/Desktop/Events/SimulatedKeyEventSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Concurrency/RunLoop.h"
#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Events/SimulatedKeyboardLayout.h"
#include "Platform/Time/ManualClock.h"

using namespace platform::events;
using platform::concurrency::RunLoop;
using platform::concurrency::RunLoopMode;
using platform::time::ManualClock;
using namespace std::chrono_literals;

namespace {

// The clock is declared first because the keyboard and the run loop are initialised from it, and
// members are constructed in declaration order. The mutex guards the list that the tap callback
// fills while the test reads it.
class SimulatedKeyEventSystemTest : public ::testing::Test {
  protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    SimulatedKeyEventSystem keyboard{clock};
    RunLoop loop{"tap", clock};

    std::mutex mutex;
    std::vector<KeyEvent> seen;

    // A tap that records what it sees and swallows the events of `swallowed`.
    std::unique_ptr<KeyEventTap> recordingTap(KeyCode swallowed) {
        // The verdict alone swallows nothing: the tap has not declared its keys yet, and a test
        // does that with setSwallowableKeys(). The pointer is null when the session refuses taps.
        return keyboard.createTap(loop, RunLoopMode::common, [this, swallowed](const KeyEvent& e) {
            std::lock_guard lock(mutex);
            seen.push_back(e);
            return e.keyCode == swallowed ? TapVerdict::swallow : TapVerdict::pass;
        });
    }

    // Returns a copy, so a test can look through it without holding the lock while more events
    // arrive.
    std::vector<KeyEvent> seenEvents() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

// A modifier travels as flagsChanged, not as a key down or up, and the letter typed meanwhile
// carries its flags. The flags hold both the general option bit and the one for the right key.
TEST_F(SimulatedKeyEventSystemTest, TheUsersKeysReachTheApplicationsWithTheirModifierFlags) {
    std::vector<KeyEvent> received;
    keyboard.addReceiver([&](const KeyEvent& event) { received.push_back(event); });
    keyboard.press(keycodes::rightOption);
    keyboard.type(keycodes::ansiA);
    keyboard.release(keycodes::rightOption);
    ASSERT_TRUE(keyboard.drain());
    const EventFlags rightOption = eventflags::option | eventflags::rightOptionKey;
    const std::vector<KeyEvent> expected = {
        {KeyEventType::flagsChanged, keycodes::rightOption, rightOption, 0},
        {KeyEventType::keyDown, keycodes::ansiA, rightOption, 0},
        {KeyEventType::keyUp, keycodes::ansiA, rightOption, 0},
        {KeyEventType::flagsChanged, keycodes::rightOption, 0, 0},
    };
    // The comparison covers the last field too: keys from the simulated hardware carry 0 as source
    // data.
    EXPECT_EQ(received, expected);
    EXPECT_EQ(keyboard.deliveredEvents(), expected);
}

// An application that goes away removes its receiver first: from then on nothing it owns may
// be touched, even by the key that was reaching it when it went.
TEST_F(SimulatedKeyEventSystemTest, ARemovedReceiverIsNoLongerRunningWhenItsRemovalReturns) {
    // Two promises fix the order: entered tells the test that the receiver is inside its call, and
    // release keeps it there until the test lets go.
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> running{false};
    const std::size_t receiver = keyboard.addReceiver([&](const KeyEvent&) {
        running = true;
        entered.set_value();
        release.get_future().wait();
        running = false;
    });
    // A single event is posted, not a typed key, because a second call of this receiver would set
    // the same promise again and throw.
    keyboard.post(KeyEvent{KeyEventType::keyDown, keycodes::ansiV, eventflags::command, 0});
    entered.get_future().wait();
    // The removal runs on another thread, since it may have to wait for the receiver. It reads the
    // flag directly after removeReceiver() returns, so true would mean that the call was still in
    // progress.
    auto removal = std::async(std::launch::async, [&] {
        keyboard.removeReceiver(receiver);
        return running.load();
    });
    // Must come before removal.get(): the receiver would otherwise wait for the release and the
    // test for the removal, and neither would go on.
    release.set_value();
    EXPECT_FALSE(removal.get());

    std::size_t calls = 0;
    std::size_t self = 0;
    // Removing itself from inside its own call must not wait for that call to end, or it would
    // wait for ever. The typed key sends a down and an up, so one call shows that the up no longer
    // reached it.
    self = keyboard.addReceiver([&](const KeyEvent&) {
        ++calls;
        keyboard.removeReceiver(self);
    });
    keyboard.type(keycodes::ansiA);
    ASSERT_TRUE(keyboard.drain());
    EXPECT_EQ(calls, 1U) << "a receiver that removes itself hears no more";
}

// Swallowing needs two things, the tap's verdict and the key among its declared ones. The three
// parts take these in turn: verdict without declaration, both together, and a disabled tap.
TEST_F(SimulatedKeyEventSystemTest, ATapSeesEveryEventFirstAndSwallowsOnlyTheKeysItDeclared) {
    auto tap = recordingTap(keycodes::escape);
    ASSERT_NE(tap, nullptr);
    keyboard.type(keycodes::escape);
    ASSERT_TRUE(keyboard.drain());
    EXPECT_EQ(seenEvents().size(), 2u);
    EXPECT_EQ(keyboard.deliveredEvents().size(), 2u) << "undeclared: the swallow is not honoured";

    tap->setSwallowableKeys({keycodes::escape});
    EXPECT_EQ(keyboard.swallowableKeys(), std::set<KeyCode>{keycodes::escape});
    keyboard.clearDeliveredEvents();
    keyboard.type(keycodes::escape);
    keyboard.type(keycodes::ansiB);
    ASSERT_TRUE(keyboard.drain());
    const auto delivered = keyboard.deliveredEvents();
    // Four events were typed and the two of escape are gone, so both left belong to B.
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].keyCode, keycodes::ansiB);

    tap->setEnabled(false);
    EXPECT_TRUE(keyboard.swallowableKeys().empty());
    keyboard.type(keycodes::escape);
    ASSERT_TRUE(keyboard.drain());
    // The tap saw 2 events in the first part and 4 in the second, and none since. Delivered are
    // the 2 of B plus the 2 of this last escape, as a disabled tap swallows nothing either.
    EXPECT_EQ(seenEvents().size(), 6u) << "a disabled tap sees nothing";
    EXPECT_EQ(keyboard.deliveredEvents().size(), 4u);
}

// The tap is given a key code that no event here uses, so it records without swallowing.
TEST_F(SimulatedKeyEventSystemTest, PostsKeepOnlyTheApplicationsMarkerAndChangeNoHardwareState) {
    auto tap = recordingTap(0xFFFF);
    keyboard.post(
        {KeyEventType::keyDown, keycodes::ansiV, eventflags::command, talvoroEventMarker});
    keyboard.post({KeyEventType::keyUp, keycodes::ansiV, eventflags::command, 1234});
    keyboard.post({KeyEventType::flagsChanged, keycodes::shift, 0, talvoroEventMarker});
    ASSERT_TRUE(keyboard.drain());
    const auto events = seenEvents();
    // The posted flagsChanged is dropped even with the right marker. Of the two that remain, the
    // foreign marker 1234 has been replaced by 0.
    ASSERT_EQ(events.size(), 2u) << "only key downs and ups are posted";
    EXPECT_EQ(events[0].sourceUserData, talvoroEventMarker);
    EXPECT_EQ(events[1].sourceUserData, 0);
    EXPECT_FALSE(keyboard.isKeyDown(keycodes::ansiV));
    EXPECT_EQ(talvoroEventMarker, 0x54414C56);
}

// The tap gets one event of the disabling type and is then off, so the typed A goes unseen and the
// count stays at 1. Once enabled again it sees the next down and up, which makes 3.
TEST_F(SimulatedKeyEventSystemTest, TheSessionTellsATapItDisabledIt) {
    auto tap = recordingTap(0xFFFF);
    keyboard.disableTaps(KeyEventType::tapDisabledByTimeout);
    keyboard.type(keycodes::ansiA);
    ASSERT_TRUE(keyboard.drain());
    ASSERT_EQ(seenEvents().size(), 1u);
    EXPECT_EQ(seenEvents()[0].type, KeyEventType::tapDisabledByTimeout);
    EXPECT_FALSE(tap->isEnabled());
    tap->setEnabled(true);
    keyboard.type(keycodes::ansiA);
    ASSERT_TRUE(keyboard.drain());
    EXPECT_EQ(seenEvents().size(), 3u);
}

TEST_F(SimulatedKeyEventSystemTest, ARemovedTapLetsEverythingPassAndARefusingSessionGivesNone) {
    auto tap = recordingTap(keycodes::escape);
    tap->setSwallowableKeys({keycodes::escape});
    EXPECT_EQ(keyboard.installedTapCount(), 1u);
    // Destroying the tap object is what uninstalls it, and the keys it had declared lose their
    // effect with it.
    tap.reset();
    EXPECT_EQ(keyboard.installedTapCount(), 0u);
    keyboard.type(keycodes::escape);
    ASSERT_TRUE(keyboard.drain());
    EXPECT_EQ(keyboard.deliveredEvents().size(), 2u);
    keyboard.setRefusesTaps(true);
    EXPECT_EQ(recordingTap(0), nullptr);
}

// Key state can disagree with the event stream in two ways: it is hidden while the key is held, or
// the key goes up without an event.
TEST_F(SimulatedKeyEventSystemTest, TheHardwareStateFollowsTheKeysUnlessHiddenOrLost) {
    keyboard.press(keycodes::function);
    EXPECT_TRUE(keyboard.isKeyDown(keycodes::function));
    EXPECT_EQ(keyboard.currentFlags(), eventflags::secondaryFn);
    keyboard.hideKeyState(keycodes::function, true);
    EXPECT_FALSE(keyboard.isKeyDown(keycodes::function));
    EXPECT_EQ(keyboard.currentFlags(), 0u);
    keyboard.hideKeyState(keycodes::function, false);
    keyboard.releaseUnseen(keycodes::function);
    EXPECT_FALSE(keyboard.isKeyDown(keycodes::function));
    ASSERT_TRUE(keyboard.drain());
    // Only the event of the press was delivered; hiding, showing and the unseen release send
    // nothing.
    EXPECT_EQ(keyboard.deliveredEvents().size(), 1u) << "the lost key-up never travels";
}

// Before any input the time counts from the clock's start, so 5 seconds pass. Typing sets it back
// to zero, as does noteInput(). The post does not, so the last second is counted from noteInput().
TEST_F(SimulatedKeyEventSystemTest, IdleTimeCountsFromTheLastInputOnTheClock) {
    clock->advance(5s);
    EXPECT_DOUBLE_EQ(*keyboard.secondsSinceLastInput(), 5.0);
    keyboard.type(keycodes::ansiA);
    clock->advance(2500ms);
    EXPECT_DOUBLE_EQ(*keyboard.secondsSinceLastInput(), 2.5);
    keyboard.noteInput();
    EXPECT_DOUBLE_EQ(*keyboard.secondsSinceLastInput(), 0.0);
    keyboard.post({KeyEventType::keyDown, keycodes::ansiV, 0, talvoroEventMarker});
    clock->advance(1s);
    EXPECT_DOUBLE_EQ(*keyboard.secondsSinceLastInput(), 1.0) << "posts are not the user's input";
}

// One row of the layout table. An empty expected value means that the key types no text. The name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct LayoutCase {
    const char* name;
    std::shared_ptr<const SimulatedKeyboardLayout> layout;
    KeyCode key;
    std::uint32_t modifiers;
    std::optional<std::u16string> expected;
};

class SimulatedKeyboardLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SimulatedKeyboardLayoutTest, TranslatesKeysAsTheLayoutPlacesThem) {
    const auto& c = GetParam();
    EXPECT_EQ(c.layout->translate(c.key, c.modifiers), c.expected);
}

// The Dvorak rows show that a key code names a position, not a letter: the key that is V on the US
// layout gives k, and v sits on the period key. Command leaves the letter as it is, shift makes it
// a capital, and option gives no text.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SimulatedKeyboardLayoutTest,
    ::testing::Values(LayoutCase{"UsV", SimulatedKeyboardLayout::us(), keycodes::ansiV,
                                 layoutmodifiers::command, u"v"},
                      LayoutCase{"UsShiftedV", SimulatedKeyboardLayout::us(), keycodes::ansiV,
                                 layoutmodifiers::shift, u"V"},
                      LayoutCase{"DvorakPeriodKeyIsV", SimulatedKeyboardLayout::dvorak(),
                                 keycodes::ansiPeriod, layoutmodifiers::command, u"v"},
                      LayoutCase{"DvorakVKeyIsK", SimulatedKeyboardLayout::dvorak(),
                                 keycodes::ansiV, layoutmodifiers::none, u"k"},
                      LayoutCase{"OptionTypesNothing", SimulatedKeyboardLayout::us(),
                                 keycodes::ansiV, layoutmodifiers::option, std::nullopt},
                      LayoutCase{"FunctionKeyTypesNothing", SimulatedKeyboardLayout::us(),
                                 keycodes::f1, layoutmodifiers::none, std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
