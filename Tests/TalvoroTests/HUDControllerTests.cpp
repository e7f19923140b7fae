/*
 * Drives a HUDController through showing, replacing and hiding its panel, against a simulated
 * display and a clock moved by hand, so that timed hiding is checked to the millisecond without
 * waiting. Calls change the phase in the controller's model and the panel held by the display, and
 * the tests read both back. Delayed hiding runs on the main queue, which works only when a test
 * advances the clock. The choice of the panel's place is also tested alone, from a table of
 * pointers and screens.
 */
#include "Talvoro/HUDController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Time/ManualClock.h"
#include "TalvoroTests/SimulatedHUDDisplay.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using Phase = HUDModel::Phase;

// Two screens side by side, the second taller; each with a bar at the top or a dock at the
// bottom taken out of its usable area.
const HUDScreen kLeftScreen{{0, 0, 1280, 800}, {0, 27, 1280, 773}};
// Coordinates grow downwards: the left screen loses 27 at its top (27 + 773 = 800), the right one
// 70 at its bottom (1080 - 1010). The panel is placed from the lower edge of the usable area, 800
// or 1010.
const HUDScreen kRightScreen{{1280, 0, 1920, 1080}, {1280, 0, 1920, 1010}};

// 180 is half the panel's width of 360, and 24 is the gap left under its height of 64. The left
// screen gives 640 - 180 = 460 and 800 - 24 - 64 = 712. A new panel size or gap must be entered
// here too.
HUDPoint expectedOrigin(const HUDScreen& screen) {
    return {screen.visibleFrame.midX() - 180, screen.visibleFrame.maxY() - 24 - 64};
}

// The controller on a simulated display, with the main queue on the test clock.
class HUDControllerTest : public ::testing::Test {
  protected:
    // The members below are built before this body runs, so the controller exists before the
    // display has its screens and pointer. The tests rely on the controller asking for them when
    // it shows the panel.
    HUDControllerTest() {
        display.screenList = {kLeftScreen, kRightScreen};
        display.main = kLeftScreen;
        display.mouse = {300, 300};
    }

    // The clock moves first, so that the queue, drained next, finds a hiding due at exactly the
    // new time. In the opposite order it would run one call late.
    void advance(platform::time::Clock::Duration duration) {
        clock->advance(duration);
        mainQueue.runUntilIdle();
    }

    Phase phase() const { return controller->model().phase.value(); }

    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue mainQueue{clock};
    SimulatedHUDDisplay display;
    std::unique_ptr<HUDController> controller =
        std::make_unique<HUDController>(display, mainQueue);
};

// The first hide comes before any panel exists and must not count as taking one out, hence an
// outCount of 1 for two calls. Each of the three showing calls brings the panel to the front, even
// the second, made while it is visible.
TEST_F(HUDControllerTest, MakesThePanelOnTheFirstShowAndReusesIt) {
    EXPECT_EQ(controller->panel(), nullptr);
    controller->hide();
    EXPECT_EQ(display.panelsMade, 0) << "hiding makes no panel";

    controller->showListening(false);
    ASSERT_NE(controller->panel(), nullptr);
    EXPECT_EQ(display.panel.model, &controller->model());
    EXPECT_EQ(display.panel.contentSize, (HUDSize{360, 64}));
    EXPECT_TRUE(display.panel.visible);

    controller->show(Phase::transcribing());
    controller->hide();
    EXPECT_FALSE(display.panel.visible);
    EXPECT_EQ(phase(), Phase::hidden());
    controller->notice("Copied", 2.5);
    EXPECT_EQ(display.panelsMade, 1);
    EXPECT_EQ(display.panel.frontCount, 3);
    EXPECT_EQ(display.panel.outCount, 1);
}

struct NoticeCase {
    double seconds;
};

class NoticeHidingTest : public HUDControllerTest,
                         public ::testing::WithParamInterface<NoticeCase> {};

// Checks both sides of the moment of hiding: for 2.5 seconds the panel is still there at 2499 ms
// and gone at 2500 ms.
TEST_P(NoticeHidingTest, HidesItselfWhenItsTimeIsUp) {
    const auto duration = std::chrono::duration_cast<platform::time::Clock::Duration>(
        std::chrono::duration<double>(GetParam().seconds));
    controller->notice("Talvoro needs microphone access.", GetParam().seconds);
    EXPECT_EQ(phase(), Phase::notice("Talvoro needs microphone access."));
    EXPECT_TRUE(display.panel.visible);

    advance(duration - 1ms);
    EXPECT_EQ(phase(), Phase::notice("Talvoro needs microphone access."));
    EXPECT_TRUE(display.panel.visible);

    advance(1ms);
    EXPECT_EQ(phase(), Phase::hidden());
    EXPECT_FALSE(display.panel.visible);
    EXPECT_EQ(display.panel.outCount, 1);
}

INSTANTIATE_TEST_SUITE_P(ControllersDurations, NoticeHidingTest,
                         ::testing::Values(NoticeCase{2.5}, NoticeCase{3.5}));

TEST_F(HUDControllerTest, ANoticeWhileListeningReplacesTheWaveformAndHidesThePanel) {
    controller->showListening(false);
    advance(1s);
    controller->notice("Nothing was heard.", 2.5);
    EXPECT_EQ(phase(), Phase::notice("Nothing was heard."));
    advance(2500ms);
    EXPECT_EQ(phase(), Phase::hidden());
    EXPECT_FALSE(display.panel.visible);
}

TEST_F(HUDControllerTest, WhatComesBeforeTheTimeIsUpCancelsTheHiding) {
    struct Case {
        const char* name;
        std::function<void(HUDController&)> act;
        Phase after;
    };
    // Each case acts 1 second into a notice of 2.5 seconds, and the 10 seconds that follow go far
    // past its end. A hiding left pending would take away what the case has just shown, even where
    // an explicit hide came in between.
    const std::vector<Case> cases{
        {"show", [](HUDController& hud) { hud.show(Phase::transcribing()); },
         Phase::transcribing()},
        {"showListening", [](HUDController& hud) { hud.showListening(true); },
         Phase::listening()},
        {"hide then show",
         [](HUDController& hud) {
             hud.hide();
             hud.show(Phase::listening());
         },
         Phase::listening()},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        controller->notice("Copied to the clipboard.", 2.5);
        advance(1s);
        entry.act(*controller);
        advance(10s);
        EXPECT_EQ(phase(), entry.after);
        EXPECT_TRUE(display.panel.visible);
        controller->hide();
    }
}

// The first notice would end at 2.5 seconds; the second, made at 2, ends at 2 + 3.5 = 5.5. The
// steps stop at 2.5, 5.499 and 5.5, so a hiding left over from the first notice would be seen.
TEST_F(HUDControllerTest, ALaterNoticeHidesOnItsOwnTime) {
    controller->notice("First", 2.5);
    advance(2s);
    controller->notice("Second", 3.5);
    advance(500ms);
    EXPECT_EQ(phase(), Phase::notice("Second")) << "the first notice's time no longer counts";
    advance(2999ms);
    EXPECT_EQ(phase(), Phase::notice("Second"));
    advance(1ms);
    EXPECT_EQ(phase(), Phase::hidden());
}

// Zero and negative times are treated alike: the hiding still goes through the queue, so the
// notice can be seen right after the call and ends once the queue runs, with the clock standing
// still.
TEST_F(HUDControllerTest, ANoticeWithoutTimeHidesAtTheNextTurnOfTheQueue) {
    for (const double seconds : {0.0, -1.0}) {
        controller->notice("Gone", seconds);
        EXPECT_EQ(phase(), Phase::notice("Gone"));
        advance(0ms);
        EXPECT_EQ(phase(), Phase::hidden()) << seconds;
    }
}

// Work left in the queue must not reach into the destroyed controller. The panel stays visible,
// which also shows that destroying the controller does not take it out.
TEST_F(HUDControllerTest, AHidingDueAfterTheControllerIsGoneDoesNothing) {
    controller->notice("Copied", 2.5);
    controller.reset();
    advance(5s);
    EXPECT_TRUE(display.panel.visible);
    EXPECT_EQ(display.panel.outCount, 0);
}

TEST_F(HUDControllerTest, ShowingListeningWhileListeningKeepsTheLevel) {
    controller->showListening(false);
    auto& model = controller->model();
    model.target = 0.7;
    model.smoothed = 0.5;
    model.lastFrame = 12.25;

    controller->showListening(true);
    EXPECT_EQ(model.target, 0.7);
    EXPECT_EQ(model.smoothed, 0.5);
    EXPECT_EQ(model.lastFrame, 12.25);
    EXPECT_TRUE(model.handsFree.value());
    EXPECT_EQ(phase(), Phase::listening());
}

TEST_F(HUDControllerTest, ListeningFromAnyOtherPhaseStartsTheLevelAtZero) {
    const std::vector<Phase> before{Phase::hidden(), Phase::transcribing(),
                                    Phase::notice("Copied")};
    for (const auto& previous : before) {
        // Also takes the model out of the listening phase that the last round left it in;
        // otherwise the level set below would be kept, as in the test above.
        controller->show(previous);
        auto& model = controller->model();
        model.target = 0.7;
        model.smoothed = 0.5;
        model.lastFrame = 12.25;
        controller->showListening(false);
        EXPECT_EQ(model.target, 0);
        EXPECT_EQ(model.smoothed, 0);
        EXPECT_EQ(model.lastFrame, 0);
        EXPECT_FALSE(model.handsFree.value());
    }
}

TEST_F(HUDControllerTest, PublishesEveryPhaseToItsObservers) {
    std::vector<Phase> seen;
    // The phase at the time of subscribing, hidden, is not among those seen: an observer hears of
    // later changes, not of the current value.
    const auto subscription =
        controller->model().phase.subscribe([&](const Phase& shown) { seen.push_back(shown); });
    controller->showListening(false);
    controller->show(Phase::transcribing());
    controller->notice("Copied", 2.5);
    advance(2500ms);
    EXPECT_EQ(seen, (std::vector<Phase>{Phase::listening(), Phase::transcribing(),
                                        Phase::notice("Copied"), Phase::hidden()}));
}

struct PlacementCase {
    const char* name;
    HUDPoint mouse;
    std::vector<HUDScreen> screens;
    std::optional<HUDScreen> main;
    std::optional<HUDPoint> origin;
};

class PanelPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PanelPlacementTest, CentresThePanelAboveTheBottomOfTheScreenUnderThePointer) {
    const auto& entry = GetParam();
    EXPECT_EQ(HUDController::panelOrigin(entry.mouse, entry.screens, entry.main, {360, 64}),
              entry.origin);
}

// A screen holds the pointer from its left edge up to but not including its right one: 1279.5 is
// on the left screen, 1280 on the right. OffEveryScreen has the right screen as main, so that
// falling back to the main screen cannot be mistaken for taking the first in the list.
INSTANTIATE_TEST_SUITE_P(
    Screens, PanelPlacementTest,
    ::testing::Values(
        PlacementCase{"OnTheMainScreen", {300, 300}, {kLeftScreen, kRightScreen}, kLeftScreen,
                      HUDPoint{460, 712}},
        PlacementCase{"OnTheOtherScreen", {2000, 900}, {kLeftScreen, kRightScreen}, kLeftScreen,
                      HUDPoint{2060, 922}},
        // The border between the screens belongs to the one it begins.
        PlacementCase{"OnTheBorder", {1280, 10}, {kLeftScreen, kRightScreen}, kLeftScreen,
                      HUDPoint{2060, 922}},
        PlacementCase{"JustLeftOfTheBorder", {1279.5, 10}, {kLeftScreen, kRightScreen},
                      kLeftScreen, HUDPoint{460, 712}},
        // Below the shorter screen no screen holds the pointer: the main one is taken.
        PlacementCase{"OffEveryScreen", {300, 900}, {kLeftScreen, kRightScreen}, kRightScreen,
                      HUDPoint{2060, 922}},
        PlacementCase{"NoScreen", {300, 300}, {}, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<PlacementCase>& param) { return param.param.name; });

TEST_F(HUDControllerTest, PlacesThePanelUnderThePointerEachTimeItAppears) {
    display.mouse = {2000, 500};
    controller->showListening(false);
    ASSERT_TRUE(display.panel.origin.has_value());
    EXPECT_EQ(*display.panel.origin, expectedOrigin(kRightScreen));

    // While it stays visible it does not follow the pointer.
    display.mouse = {100, 100};
    controller->show(Phase::transcribing());
    controller->notice("Copied", 2.5);
    EXPECT_EQ(display.panel.placements.size(), 1u);

    // Once hidden, it appears where the pointer is then.
    advance(2500ms);
    controller->showListening(false);
    EXPECT_EQ(display.panel.placements,
              (std::vector<HUDPoint>{expectedOrigin(kRightScreen), expectedOrigin(kLeftScreen)}));
}

// Without a screen there is no origin, so the second showing moves nothing and placements still
// holds one place; the panel must appear all the same.
TEST_F(HUDControllerTest, WithoutAScreenThePanelKeepsItsLastPlace) {
    controller->showListening(false);
    controller->hide();
    display.screenList.clear();
    display.main.reset();
    controller->showListening(false);
    EXPECT_EQ(display.panel.placements, (std::vector<HUDPoint>{expectedOrigin(kLeftScreen)}));
    EXPECT_TRUE(display.panel.visible);
}

}  // namespace
}  // namespace talvoro
