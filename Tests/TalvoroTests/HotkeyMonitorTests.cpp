/*
 * Plays keystrokes on a simulated keyboard and clock and checks three results: the events the
 * controller gets, the keys that still reach the applications, and the reports on whether the
 * event tap is ready. A table of key sequences comes first, played step by step by one
 * parameterized test; the tests after it cover polling, the tap's installation and changes of the
 * shared settings. An event passes through the tap and then the main queue before it is recorded,
 * so settle() comes between a keystroke and a look at the results. Time passes by advancing the
 * simulated clock, so long holds need no real waiting.
 */
#include "Talvoro/HotkeyMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "TalvoroTests/MonitorHarness.h"

namespace talvoro {
namespace {

using platform::events::EventFlags;
using platform::events::KeyCode;
using platform::events::KeyEvent;
using platform::events::KeyEventType;
using platform::events::talvoroEventMarker;
namespace eventflags = platform::events::eventflags;
namespace keycodes = platform::events::keycodes;
using Kind = HotkeyMonitor::Event::Kind;
using namespace std::chrono_literals;

// One thing that happens at the keyboard or the controller.
struct Step {
    // inject and post both send a complete event, but post also lets the caller choose its user
    // data, by which Talvoro's own events are marked. setBusy touches no key and changes the
    // shared state instead.
    enum class Action { press, release, inject, post, setBusy };
    Action action = Action::press;
    // The action decides which of these fields is read: key for press and release, event for
    // inject and post, busy for setBusy. The functions below leave the rest at neutral values.
    KeyCode key = 0;
    KeyEvent event;
    bool busy = false;
};

Step press(KeyCode key) {
    return {Step::Action::press, key, {}, false};
}
Step release(KeyCode key) {
    return {Step::Action::release, key, {}, false};
}
Step inject(KeyEventType type, KeyCode key, EventFlags flags) {
    return {Step::Action::inject, 0, {type, key, flags, 0}, false};
}
// With talvoroEventMarker as user data the event stands for a paste typed by Talvoro itself, which
// must not end a hold. With 0 the same paste counts as a chord.
Step post(KeyEventType type, KeyCode key, EventFlags flags, std::int64_t userData) {
    return {Step::Action::post, 0, {type, key, flags, userData}, false};
}
Step setBusy(bool busy) {
    return {Step::Action::setBusy, 0, {}, busy};
}

// One row of the table: the steps to play and two results that do not follow from each other. A
// key may cause an event and still be delivered, as right Option does as the hotkey, or cause one
// and be swallowed, as fn does.
struct SequenceCase {
    const char* name;
    Hotkey hotkey;
    std::vector<Step> steps;
    std::vector<Kind> events;
    // The keys whose events reached the applications, in order.
    std::vector<KeyCode> delivered;
};

class KeySequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequenceTest, BecomesTheControllersEventsAndPassesOrSwallowsEachKey) {
    const auto& c = GetParam();
    MonitorHarness harness(c.hotkey);
    harness.start();
    for (const auto& step : c.steps) {
        switch (step.action) {
            case Step::Action::press:
                harness.keys.press(step.key);
                break;
            case Step::Action::release:
                harness.keys.release(step.key);
                break;
            case Step::Action::inject:
                harness.keys.inject(step.event);
                break;
            case Step::Action::post:
                harness.keys.post(step.event);
                break;
            case Step::Action::setBusy:
                harness.monitor->updateShared(
                    [busy = step.busy](HotkeyMonitor::Shared& shared) { shared.busy = busy; });
                break;
        }
        // Each step travels before the next, as the user's keystrokes do.
        harness.settle();
    }
    // Both lists are compared in full and in order, so an extra event fails as surely as a missing
    // one. Pressing and releasing fn as the hotkey gives two events and an empty delivered list.
    EXPECT_EQ(harness.kinds(), c.events);
    EXPECT_EQ(harness.deliveredKeys(), c.delivered);
}

constexpr KeyCode fn = keycodes::function;
constexpr KeyCode rightOption = keycodes::rightOption;
constexpr KeyCode leftOption = keycodes::option;
constexpr KeyCode shift = keycodes::shift;
constexpr KeyCode letterA = keycodes::ansiA;
constexpr KeyCode escape = keycodes::escape;
constexpr KeyCode letterV = keycodes::ansiV;

// In these rows a hold has at most one end: released, chord or escape, and the key-up after a
// chord or an escape reports nothing more. Keys already down at the press may stay down or be let
// go, but pressing one again is a chord: shift down, fn down, shift up, shift down gives pressed,
// then chord, with shift delivered three times and fn not at all. Esc is taken while the hotkey is
// held or busy is set, and one of its two events still gets through. An event of an unknown type
// passes, even with fn's key code.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, KeySequenceTest,
    ::testing::Values(
        SequenceCase{"FnPressAndReleaseIsSwallowed",
                     Hotkey::fn,
                     {press(fn), release(fn)},
                     {Kind::pressed, Kind::released},
                     {}},
        SequenceCase{"FnAsKeyDownAndKeyUpEvents",
                     Hotkey::fn,
                     {inject(KeyEventType::keyDown, fn, 0), inject(KeyEventType::keyUp, fn, 0)},
                     {Kind::pressed, Kind::released},
                     {}},
        SequenceCase{"RightOptionPressAndReleasePass",
                     Hotkey::rightOption,
                     {press(rightOption), release(rightOption)},
                     {Kind::pressed, Kind::released},
                     {rightOption, rightOption}},
        SequenceCase{"LeftOptionNeverStartsADictationOfRightOption",
                     Hotkey::rightOption,
                     {press(leftOption), release(leftOption)},
                     {},
                     {leftOption, leftOption}},
        SequenceCase{"FnPassesWhenRightOptionIsTheKey",
                     Hotkey::rightOption,
                     {press(fn), release(fn)},
                     {},
                     {fn, fn}},
        SequenceCase{"RepeatedFnFlagsWithTheSameStatePressOnce",
                     Hotkey::fn,
                     {inject(KeyEventType::flagsChanged, fn, eventflags::secondaryFn),
                      inject(KeyEventType::flagsChanged, fn, eventflags::secondaryFn),
                      inject(KeyEventType::flagsChanged, fn, eventflags::secondaryFn)},
                     {Kind::pressed},
                     {}},
        SequenceCase{"ShiftLetGoAndPressedAgainIsAChord",
                     Hotkey::fn,
                     {press(shift), press(fn), release(shift), press(shift)},
                     {Kind::pressed, Kind::chord},
                     {shift, shift, shift}},
        SequenceCase{"ShiftHeldThroughoutIsNoChord",
                     Hotkey::fn,
                     {press(shift), press(fn), release(fn), release(shift)},
                     {Kind::pressed, Kind::released},
                     {shift, shift}},
        SequenceCase{"ALetterWhileHeldIsAChordAndStillTyped",
                     Hotkey::fn,
                     {press(fn), press(letterA), release(letterA), release(fn)},
                     {Kind::pressed, Kind::chord},
                     {letterA, letterA}},
        SequenceCase{"ReleasingALetterDownAtThePressIsNothing",
                     Hotkey::fn,
                     {press(letterA), press(fn), release(letterA), release(fn)},
                     {Kind::pressed, Kind::released},
                     {letterA, letterA}},
        SequenceCase{"EscWhileHeldIsSwallowed",
                     Hotkey::fn,
                     {press(fn), press(escape), release(escape), release(fn)},
                     {Kind::pressed, Kind::escape},
                     {escape}},
        SequenceCase{"EscNeitherHeldNorBusyPasses",
                     Hotkey::fn,
                     {press(escape), release(escape)},
                     {},
                     {escape, escape}},
        SequenceCase{"EscWhileBusyIsSwallowedAlone",
                     Hotkey::fn,
                     {setBusy(true), press(escape), release(escape)},
                     {Kind::escape},
                     {escape}},
        SequenceCase{"EscAfterBusyEndsPassesAgain",
                     Hotkey::rightOption,
                     {setBusy(true), setBusy(false), press(escape), release(escape)},
                     {},
                     {escape, escape}},
        SequenceCase{"OurMarkedPasteWhileHeldIsNoChord",
                     Hotkey::fn,
                     {press(fn),
                      post(KeyEventType::keyDown, letterV, eventflags::command, talvoroEventMarker),
                      post(KeyEventType::keyUp, letterV, eventflags::command, talvoroEventMarker),
                      release(fn)},
                     {Kind::pressed, Kind::released},
                     {letterV, letterV}},
        SequenceCase{
            "AnUnmarkedPasteWhileHeldIsAChord",
            Hotkey::fn,
            {press(fn), post(KeyEventType::keyDown, letterV, eventflags::command, 0), release(fn)},
            {Kind::pressed, Kind::chord},
            {letterV}},
        SequenceCase{"RightOptionHeldWhileShiftHeldAtThePressIsLetGo",
                     Hotkey::rightOption,
                     {press(shift), press(rightOption), release(shift), release(rightOption)},
                     {Kind::pressed, Kind::released},
                     {shift, rightOption, shift, rightOption}},
        SequenceCase{
            "RightOptionHeldWhenLeftOptionJoins",
            Hotkey::rightOption,
            {press(rightOption), press(leftOption), release(leftOption), release(rightOption)},
            {Kind::pressed, Kind::chord},
            {rightOption, leftOption, leftOption, rightOption}},
        SequenceCase{"RightOptionWithLeftOptionHeldThroughout",
                     Hotkey::rightOption,
                     {press(leftOption), press(shift), press(rightOption), release(shift),
                      release(rightOption), release(leftOption)},
                     {Kind::pressed, Kind::released},
                     {leftOption, shift, rightOption, shift, rightOption, leftOption}},
        SequenceCase{"RightOptionThenShiftIsAChord",
                     Hotkey::rightOption,
                     {press(rightOption), press(shift), release(shift), release(rightOption)},
                     {Kind::pressed, Kind::chord},
                     {rightOption, shift, shift, rightOption}},
        SequenceCase{"UnknownEventsAndCodesMeanNothing",
                     Hotkey::fn,
                     {inject(static_cast<KeyEventType>(77), fn, eventflags::secondaryFn),
                      inject(static_cast<KeyEventType>(0), 0xFFFF, ~EventFlags{0}),
                      inject(KeyEventType::keyDown, 0xFFFF, ~EventFlags{0}),
                      inject(KeyEventType::keyUp, 0xFFFF, 0)},
                     {},
                     {fn, 0xFFFF, 0xFFFF, 0xFFFF}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The harness is left unstarted, since some tests refuse taps, ask for a reinstall or capture the
// log before the monitor starts. Made without an argument, it has fn as the hotkey, on which the
// tests below rely.
class HotkeyMonitorTest : public ::testing::Test {
  protected:
    MonitorHarness harness;
};

TEST_F(HotkeyMonitorTest, PressAndReleaseCarryTheirTimesInOrder) {
    harness.start();
    const double pressTime = harness.now();
    harness.keys.press(fn);
    // Has the press handled before the clock moves, so that the 30 ms fall between the two events.
    harness.settle();
    harness.clock->advance(30ms);
    harness.keys.release(fn);
    harness.settle();
    ASSERT_EQ(harness.events.size(), 2u);
    EXPECT_EQ(harness.events[0], HotkeyMonitor::Event::pressed(pressTime));
    // Times are in seconds, so 30 ms add 0.03; the comparison allows for rounding in that sum.
    EXPECT_DOUBLE_EQ(harness.events[1].time, pressTime + 0.03);
    EXPECT_EQ(harness.events[1].kind, Kind::released);
}

TEST_F(HotkeyMonitorTest, ALostKeyUpIsReleasedFourPollsAfterThePollLastSawTheKey) {
    harness.start();
    harness.keys.press(fn);
    harness.settle();
    // These polls see the key down, which is what allows polling to end the hold later. A key it
    // never saw down is left alone, as the next test shows.
    harness.advanceByPolls(3);
    const double lastSeen = harness.now();
    // Lifts the key without an event, so the monitor can learn of it from polling alone.
    harness.keys.releaseUnseen(fn);
    harness.advanceByPolls(3);
    EXPECT_EQ(harness.kinds(), std::vector<Kind>{Kind::pressed});
    // The fourth poll to find the key up ends the hold. Four polls make up the 0.2 s expected
    // below, at 0.05 s each.
    harness.advanceByPolls(1);
    ASSERT_EQ(harness.kinds(), (std::vector<Kind>{Kind::pressed, Kind::released}));
    EXPECT_NEAR(harness.events[1].time, lastSeen + 0.2, 1e-6);
    harness.advanceByPolls(10);
    EXPECT_EQ(harness.events.size(), 2u);
}

TEST_F(HotkeyMonitorTest, AKeyThePollNeverSawDownIsEndedOnlyByItsOwnKeyUp) {
    harness.start();
    // Hidden before the press, so no poll sees fn down. If finding the key up were enough, the
    // hold would end at the fourth poll; 40 polls without an end show that it is not.
    harness.keys.hideKeyState(fn, true);
    harness.keys.press(fn);
    harness.settle();
    harness.advanceByPolls(40);
    EXPECT_EQ(harness.kinds(), std::vector<Kind>{Kind::pressed});
    harness.keys.release(fn);
    harness.settle();
    EXPECT_EQ(harness.kinds(), (std::vector<Kind>{Kind::pressed, Kind::released}));
}

TEST_F(HotkeyMonitorTest, HoldingFor900SecondsIsNothingAndThefirstPollAfterTimesOut) {
    harness.start();
    harness.keys.press(fn);
    harness.settle();
    // A repeating timer that fell behind fires once, at exactly 900 s here.
    harness.advance(900s);
    EXPECT_EQ(harness.kinds(), std::vector<Kind>{Kind::pressed});
    // The limit has to be passed, not just reached: at exactly 900 s the hold goes on, and the
    // poll one interval later times it out.
    harness.advance(HotkeyMonitor::kPollInterval);
    EXPECT_EQ(harness.kinds(), (std::vector<Kind>{Kind::pressed, Kind::timedOut}));
    // The key-up that finally comes ends nothing more.
    harness.keys.release(fn);
    harness.settle();
    EXPECT_EQ(harness.events.size(), 2u);
}

TEST_F(HotkeyMonitorTest, ARefusedTapIsRetriedEvery1Point5SecondsUntilItIsInstalledOnce) {
    harness.keys.setRefusesTaps(true);
    harness.start();
    EXPECT_EQ(harness.tapReady, std::vector<bool>{false});
    // Stops 1 ms short of the first retry. The next 1 ms completes the 1.5 s and brings the second
    // false, and another 1.5 s brings the third.
    harness.advance(1499ms);
    EXPECT_EQ(harness.tapReady, std::vector<bool>{false});
    harness.advance(1ms);
    harness.advance(1500ms);
    EXPECT_EQ(harness.tapReady, (std::vector<bool>{false, false, false}));
    harness.keys.setRefusesTaps(false);
    harness.advance(1500ms);
    // Three more intervals bring neither a report nor a second tap, since the retries end with the
    // installation.
    harness.advance(4500ms);
    EXPECT_EQ(harness.tapReady, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(harness.keys.installedTapCount(), 1u);
    harness.keys.press(fn);
    harness.settle();
    EXPECT_EQ(harness.kinds(), std::vector<Kind>{Kind::pressed});
}

TEST_F(HotkeyMonitorTest, AReinstallWhileHeldIsAChordAndTheTapComesBack) {
    harness.start();
    harness.keys.press(fn);
    harness.settle();
    // fn is still down when the tap is replaced and is not let go afterwards: the hold is given up
    // as a chord, not carried over to the new tap.
    harness.monitor->reinstall();
    harness.settle();
    EXPECT_EQ(harness.kinds(), (std::vector<Kind>{Kind::pressed, Kind::chord}));
    // The false in the middle reports the old tap going and the last true the new one coming. A
    // count of one shows that the old tap was removed.
    EXPECT_EQ(harness.tapReady, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(harness.keys.installedTapCount(), 1u);
    harness.advanceByPolls(10);
    EXPECT_EQ(harness.events.size(), 2u) << "the poll ended with the hold";
}

TEST_F(HotkeyMonitorTest, AReinstallBeforeTheThreadStartedDoesNothing) {
    // Neither a report nor a tap may come of this: a reinstall does not start the monitor by
    // itself.
    harness.monitor->reinstall();
    harness.settle();
    EXPECT_TRUE(harness.tapReady.empty());
    EXPECT_EQ(harness.keys.installedTapCount(), 0u);
}

TEST_F(HotkeyMonitorTest, StartingTwiceInstallsOneTap) {
    // Called on the monitor directly, so that harness.start() is the second start.
    harness.monitor->start();
    harness.start();
    EXPECT_EQ(harness.keys.installedTapCount(), 1u);
    EXPECT_EQ(harness.tapReady, std::vector<bool>{true});
}

TEST_F(HotkeyMonitorTest, ATapTheSessionDisablesIsEnabledAgainAtOnce) {
    harness.start();
    // The clock is not advanced in this test, so no timer can be what brings the tap back; the
    // monitor has to answer the disabling itself. A tap left disabled would let fn through to the
    // applications, which the empty list of delivered keys rules out.
    harness.keys.disableTaps(KeyEventType::tapDisabledByUserInput);
    harness.settle();
    harness.keys.press(fn);
    harness.settle();
    EXPECT_EQ(harness.kinds(), std::vector<Kind>{Kind::pressed});
    EXPECT_TRUE(harness.deliveredKeys().empty());
}

TEST_F(HotkeyMonitorTest, TheKeysHeldForSwallowingFollowTheKeyBusyAndTheHold) {
    harness.start();
    using Keys = std::set<KeyCode>;
    EXPECT_EQ(harness.keys.swallowableKeys(), Keys{fn});
    harness.keys.press(fn);
    harness.settle();
    // Esc joins the set for as long as the hotkey is held, because pressing it then is taken as an
    // escape event.
    EXPECT_EQ(harness.keys.swallowableKeys(), (Keys{escape, fn}));
    harness.keys.release(fn);
    harness.settle();
    EXPECT_EQ(harness.keys.swallowableKeys(), Keys{fn});
    harness.monitor->updateShared([](HotkeyMonitor::Shared& shared) {
        shared.hotkey = Hotkey::rightOption;
        shared.busy = true;
    });
    harness.settle();
    // Right Option is absent although it is now the hotkey, because its events pass on to the
    // applications. Esc is here on account of busy, and leaves with it below.
    EXPECT_EQ(harness.keys.swallowableKeys(), Keys{escape});
    harness.monitor->updateShared([](HotkeyMonitor::Shared& shared) { shared.busy = false; });
    harness.settle();
    EXPECT_TRUE(harness.keys.swallowableKeys().empty());
}

TEST_F(HotkeyMonitorTest, ANewKeyTakesEffectWithTheNextEventWithoutReinstalling) {
    harness.start();
    // No settle() follows, so the very next key event must already be judged by the new hotkey.
    harness.monitor->updateShared(
        [](HotkeyMonitor::Shared& shared) { shared.hotkey = Hotkey::rightOption; });
    harness.keys.press(rightOption);
    harness.settle();
    harness.keys.release(rightOption);
    harness.settle();
    EXPECT_EQ(harness.kinds(), (std::vector<Kind>{Kind::pressed, Kind::released}));
    EXPECT_EQ(harness.tapReady, std::vector<bool>{true});
}

TEST_F(HotkeyMonitorTest, ChangingTheKeyWhileHeldLeavesThePollToEndTheHold) {
    harness.start();
    harness.keys.press(fn);
    harness.settle();
    // One poll has to see fn down first; otherwise polling would not end the hold, and the four
    // polls below would change nothing.
    harness.advanceByPolls(1);
    harness.monitor->updateShared(
        [](HotkeyMonitor::Shared& shared) { shared.hotkey = Hotkey::rightOption; });
    // The poll now asks for right Option, which is up.
    harness.advanceByPolls(4);
    EXPECT_EQ(harness.kinds(), (std::vector<Kind>{Kind::pressed, Kind::released}));
}

TEST_F(HotkeyMonitorTest, EventsQueuedForADestroyedMonitorAreDropped) {
    harness.start();
    harness.keys.press(fn);
    // Waits for the keyboard's side alone. settle() would also hand the event over, but it must
    // still be waiting in the main queue when the monitor is destroyed.
    ASSERT_TRUE(harness.keys.drain());
    ASSERT_TRUE(harness.mainQueue.waitForWork());
    harness.monitor.reset();
    harness.mainQueue.runUntilIdle();
    EXPECT_TRUE(harness.events.empty());
    EXPECT_EQ(harness.keys.installedTapCount(), 0u);
}

TEST_F(HotkeyMonitorTest, LogsTheInstalledTap) {
    // Begins before the monitor starts, and the messages are compared as a whole list, so the line
    // must be logged exactly once.
    platform::log::ScopedLogCapture capture;
    harness.start();
    EXPECT_EQ(capture.messages("hotkey"), std::vector<std::string>{"Event tap installed"});
}

}  // namespace
}  // namespace talvoro
