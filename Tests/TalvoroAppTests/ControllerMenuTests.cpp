/*
 * Drives the menu and tray content against a real controller, history and update checker on a
 * simulated desktop, with time moved by hand. A test dictates, takes a snapshot of the menu state,
 * builds the items from it, runs an item's action and then looks at the text field, the history or
 * the model. A snapshot does not follow later changes, so it is taken again after each step that
 * matters. Paste and retry act only once a short deferral has passed on the rig's clock, so their
 * tests check both sides of that delay. Derived fixtures put in an engine whose transcriptions and
 * loads can be made to fail.
 */
#include "TalvoroApp/ControllerMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "SonavexTestSupport/ScriptedSpeech.h"
#include "Talvoro/AppPageController.h"
#include "Talvoro/StatusText.h"
#include "Talvoro/UpdateChecker.h"
#include "TalvoroApp/MenuContent.h"
#include "TalvoroAppTests/ScriptedPrompt.h"
#include "TalvoroTestSupport/ControlledEngine.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using talvorotests::ControlledEngine;
using talvorotests::DictationRig;
using testing::ScriptedPrompt;

// The menu on the whole application on the simulated desktop: the real controller, stores and
// update checker behind the menu's state and commands.
class ControllerMenuTest : public ::testing::Test {
  protected:
    // Derived fixtures pass options to change the rig, which has to be settled here because the
    // members below are built from it.
    explicit ControllerMenuTest(DictationRig::Options options = {}) : rig(std::move(options)) {}

    // Computed afresh from the model and history on each call; the headline is a fixed "Ready", so
    // these tests do not depend on the status text.
    MenuState state() {
        return menuStateOf(*rig.model, *rig.history, updates, "Ready", std::nullopt);
    }

    // Returns a reference into the given vector. On a temporary list it may be used within the
    // same statement, as the tests do, but not kept. A missing title throws, which fails the test
    // with the title in the message instead of running an action that is not there.
    const MenuItem& item(const std::vector<MenuItem>& items, const std::string& title) {
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const MenuItem& item) { return item.title == title; });
        if (found == items.end()) {
            throw std::runtime_error("no item " + title);
        }
        return *found;
    }

    bool has(const std::vector<MenuItem>& items, const std::string& title) {
        return std::any_of(items.begin(), items.end(),
                           [&](const MenuItem& item) { return item.title == title; });
    }

    // The order of these members matters: the update checker and the actions are built from the
    // rig, and the content from the actions and the prompt. Each must be declared after what it
    // uses.
    DictationRig rig;
    UpdateChecker updates{*rig.mainQueue, *rig.defaults};
    int windowOpened = 0;
    ControllerMenuActions actions{*rig.model, rig.addresses, [this] { ++windowOpened; }, [] {}};
    ScriptedPrompt prompt;
    MenuContent content{actions, prompt, *rig.mainQueue};
};

TEST_F(ControllerMenuTest, AnEmptyHistoryHasNoDictationItems) {
    const auto items = content.items(state());
    EXPECT_FALSE(has(items, "Paste Last Dictation"));
    EXPECT_FALSE(has(items, "Retry Last Dictation"));
    // Opening the window takes effect within the action itself, with no queue to run and no
    // deferral.
    item(items, "Open Talvoro…").action();
    EXPECT_EQ(windowOpened, 1);
}

TEST_F(ControllerMenuTest, PasteLastDictationPastesAQuarterSecondAfterTheClick) {
    rig.dictate("hello world");
    ASSERT_EQ(rig.fieldText(), "hello world ") << ::testing::PrintToString(rig.dictationLog());
    const auto menuState = state();
    ASSERT_TRUE(menuState.newest);
    // The field received a trailing space after the dictation, but the history keeps the text
    // without it.
    EXPECT_EQ(menuState.newest->text, "hello world");
    EXPECT_EQ(menuState.newest->id, rig.historyEntries().front().id);

    item(content.items(menuState), "Paste Last Dictation").action();
    rig.settle();
    // Settling runs what is due without moving the clock, so an unchanged field shows that the
    // paste is still waiting.
    EXPECT_EQ(rig.fieldText(), "hello world ");
    rig.advance(MenuContent::kDeferral);
    rig.settle();
    // The paste adds its own trailing space, as the dictation did.
    EXPECT_EQ(rig.fieldText(), "hello world hello world ");
}

TEST_F(ControllerMenuTest, TheCorrectionPromptEditsTheNewestEntry) {
    rig.dictate("hello world");
    ASSERT_FALSE(rig.historyEntries().empty()) << ::testing::PrintToString(rig.dictationLog());
    // The answer is set before the click because the prompt replies from it when shown.
    prompt.answer = "hello, world";
    item(content.items(state()), "Correct Last Dictation…").action();
    // Unlike a paste, the correction needs no advance of the clock.
    rig.settle();
    EXPECT_EQ(prompt.shown, std::vector<std::string>{"hello world"});
    EXPECT_EQ(rig.historyEntries().front().text, "hello, world");
}

TEST_F(ControllerMenuTest, TheTrayFollowsTheControllersStateWithItsStatusLinesAndSymbol) {
    // The rig has started: model ready, both permissions granted, the key tap in place.
    TrayState tray = trayStateOf(*rig.model, *rig.history, updates, *rig.settings);
    EXPECT_EQ(tray.symbol, "waveform");
    EXPECT_EQ(tray.menu.headline,
              StatusText::headline(AppPageController::statusOf(*rig.model), Hotkey::fn));

    // While the key is held the icon listens.
    rig.press();
    rig.advance(300ms);
    rig.settle();
    tray = trayStateOf(*rig.model, *rig.history, updates, *rig.settings);
    EXPECT_EQ(tray.symbol, "waveform.circle.fill");
    // The dictation is carried through to its delivery, so the next reading of the tray is not of
    // a controller still at work.
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();

    // A permission taken away shows as trouble once the controller reads it again.
    rig.desktop.setTrusted(false);
    rig.model->refreshPermissions();
    tray = trayStateOf(*rig.model, *rig.history, updates, *rig.settings);
    EXPECT_EQ(tray.symbol, "exclamationmark.triangle");
    EXPECT_NE(tray.menu.headline, "Ready");
}

// Made before the rig that drives it; with `loadFailure`, the rig's first model load fails.
struct ControlledEngineHolder {
    // The failure is set here, before the rig exists, because the rig begins its first load while
    // it is being made.
    explicit ControlledEngineHolder(std::exception_ptr loadFailure = nullptr) {
        if (loadFailure) {
            engine->failLoads(loadFailure);
        }
    }
    std::shared_ptr<ControlledEngine> engine = std::make_shared<ControlledEngine>();
};

// Bases are constructed in the order written, so the holder must come first: its engine is handed
// to the rig inside ControllerMenuTest. With the two swapped, the rig would be given a shared
// pointer not yet constructed.
class ControllerMenuRetryTest : private ControlledEngineHolder, public ControllerMenuTest {
  protected:
    // Static, because it runs before the ControllerMenuTest base is constructed.
    static DictationRig::Options withEngine(std::shared_ptr<ControlledEngine> engine) {
        DictationRig::Options options;
        options.engine = std::move(engine);
        return options;
    }

    explicit ControllerMenuRetryTest(std::exception_ptr loadFailure = nullptr)
        : ControlledEngineHolder(loadFailure),
          ControllerMenuTest(withEngine(ControlledEngineHolder::engine)) {}

    ControlledEngine& controlled() { return *ControlledEngineHolder::engine; }
};

TEST_F(ControllerMenuRetryTest, RetryLastDictationDeliversAQuarterSecondAfterTheClick) {
    const float level = testsupport::speech::amplitude("hello");
    // Scripted speech gives a word its own amplitude. The predicate fails a transcription whose
    // audio has a sample within 1e-6 of the level for "hello", a tolerance that allows for float
    // rounding.
    controlled().failTranscriptions(
        [level](std::span<const float> samples) {
            return std::any_of(samples.begin(), samples.end(),
                               [level](float sample) { return std::fabs(sample - level) < 1e-6f; });
        },
        std::make_exception_ptr(std::runtime_error("engine fault")));
    rig.dictate("hello world");
    ASSERT_EQ(rig.fieldText(), "");
    auto items = content.items(state());
    ASSERT_TRUE(has(items, "Retry Last Dictation"));
    EXPECT_FALSE(has(items, "Paste Last Dictation"));

    // Clearing the failure first lets the retry succeed; the audio is not dictated again, so the
    // text comes from what the failed dictation left behind.
    controlled().failTranscriptions(nullptr, nullptr);
    item(items, "Retry Last Dictation").action();
    rig.settle();
    // The failure still stands until the deferral has passed.
    EXPECT_TRUE(rig.model->lastFailed().value());
    rig.advance(MenuContent::kDeferral);
    rig.waitForDeliveries();
    EXPECT_EQ(rig.fieldText(), "hello world ");
    items = content.items(state());
    EXPECT_FALSE(has(items, "Retry Last Dictation"));
    EXPECT_TRUE(has(items, "Paste Last Dictation"));
}

// Passes the failure down to the holder, so loads fail from the rig's first one until a test
// clears it.
class ControllerMenuModelTest : public ControllerMenuRetryTest {
  protected:
    ControllerMenuModelTest()
        : ControllerMenuRetryTest(std::make_exception_ptr(std::runtime_error("disk full"))) {}
};

TEST_F(ControllerMenuModelTest, RetryLoadingTheModelLeavesTheFailedStateAndItsItemGoes) {
    // A load of the test's own, whose end the rig can wait for (the start's load may still be
    // on its way when the rig is made; this one replaces it).
    rig.model->loadModel();
    rig.waitForLoad();
    // When the start's load had already failed, this one is a retry, shown as under way a
    // moment before it fails again.
    rig.advance(std::chrono::seconds(1));
    ASSERT_EQ(rig.model->modelState().value().stateCase(), kit::TranscriberLoadState::Case::failed);
    auto items = content.items(state());
    ASSERT_TRUE(has(items, "Retry Loading the Speech Model"));

    // Cleared before the click, as the retry would otherwise end in the same failed state.
    controlled().failLoads(nullptr);
    item(items, "Retry Loading the Speech Model").action();
    rig.waitForLoad();
    EXPECT_EQ(rig.model->modelState().value().stateCase(), kit::TranscriberLoadState::Case::ready);
    // The menu state is taken again, since the earlier items still describe the failed model.
    EXPECT_FALSE(has(content.items(state()), "Retry Loading the Speech Model"));
}

}  // namespace
}  // namespace talvoro::app
