// The menu's pastes chosen in the application's own window (its menu bar, on a desktop without
// a tray), on the simulated desktop: the keyboard goes back to the window the user worked in
// before, and the paste waits until it is there; where it cannot go back, the text is left on
// the clipboard and the user is told so.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Workspace/Workspace.h"
#include "Talvoro/FocusHandBack.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace talvorotests {
namespace {

using namespace std::chrono_literals;
using talvoro::FocusHandBack;

// The editor has the field and dictates into it; then the user clicks the application's own
// window, which takes the keyboard.
class FocusHandBackTest : public ::testing::Test {
  protected:
    FocusHandBackTest() {
        rig.dictate("hello world");
        own = rig.desktop.launch("com.ostrelbimna.talvoro", "Talvoro",
                                 platform::workspace::currentProcessID());
        rig.desktop.activate(own);
        rig.settle();
    }
    std::int32_t front() { return rig.desktop.workspace().frontmostApplication()->processID; }

    DictationRig rig;
    std::int32_t own = 0;
};

TEST_F(FocusHandBackTest, PasteLastGoesBackToTheEditorAndPastesThereOnceItHasTheKeyboard) {
    rig.model->pasteLast();
    EXPECT_EQ(rig.fieldText(), "hello world ") << "nothing is sent before the editor has it";
    rig.settle();
    EXPECT_EQ(front(), rig.editor);
    EXPECT_EQ(rig.fieldText(), "hello world hello world ");
    EXPECT_TRUE(rig.panelNotices().empty());
}

TEST_F(FocusHandBackTest, ARetryChosenInOurWindowIsPastedInTheEditor) {
    rig.desktop.activate(rig.editor);
    rig.settle();
    rig.press();
    rig.speak("today we talk about music and the new system");
    rig.type(platform::events::keycodes::escape);
    ASSERT_TRUE(rig.model->lastFailed().value());
    rig.desktop.activate(own);
    rig.settle();
    rig.model->retryLastFailed();
    // The retry is queued once the editor has the keyboard.
    rig.settle();
    rig.waitForDeliveries();
    EXPECT_EQ(front(), rig.editor);
    EXPECT_EQ(rig.fieldText(), "hello world today we talk about music and the new system ");
}

// Where the keyboard cannot go back, nothing is pasted into our own window: the text is on the
// clipboard, and the notice says so.
struct StrandedCase {
    const char* name;
    // What keeps the editor from taking the keyboard back.
    void (*strand)(DictationRig& rig);
};

class StrandedTest : public FocusHandBackTest,
                     public ::testing::WithParamInterface<StrandedCase> {};

TEST_P(StrandedTest, PasteLastLeavesTheTextOnTheClipboardAndSaysSo) {
    GetParam().strand(rig);
    rig.model->pasteLast();
    rig.advance(FocusHandBack::kLimit);
    EXPECT_EQ(front(), own);
    EXPECT_EQ(rig.fieldText(), "hello world ");
    EXPECT_EQ(rig.clipboardText(), "hello world ");
    EXPECT_EQ(rig.panelNotices(),
              std::vector<std::string>{std::string(FocusHandBack::kOnClipboardMessage)});
}

TEST_P(StrandedTest, ARetryLeavesItsTextOnTheClipboardAndKeepsItInTheHistory) {
    rig.desktop.activate(rig.editor);
    rig.settle();
    rig.press();
    rig.speak("today we talk about music and the new system");
    rig.type(platform::events::keycodes::escape);
    rig.desktop.activate(own);
    rig.settle();
    GetParam().strand(rig);
    rig.model->retryLastFailed();
    rig.advance(FocusHandBack::kLimit);
    rig.waitForDeliveries();
    EXPECT_EQ(rig.fieldText(), "hello world ");
    EXPECT_EQ(rig.clipboardText(), "today we talk about music and the new system ");
    ASSERT_EQ(rig.historyEntries().size(), 2u);
    EXPECT_EQ(rig.historyEntries().front().text, "today we talk about music and the new system");
    ASSERT_FALSE(rig.panelNotices().empty());
    EXPECT_EQ(rig.panelNotices().back(), FocusHandBack::kOnClipboardMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrandedTest,
    ::testing::Values(StrandedCase{"TheEditorQuit",
                                   [](DictationRig& rig) { rig.desktop.quit(rig.editor); }},
                      StrandedCase{"TheEditorNeverTakesTheKeyboard",
                                   [](DictationRig& rig) {
                                       rig.desktop.setIgnoresActivation(rig.editor, true);
                                   }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FocusHandBackWithoutOwnWindowTest, WithTheKeyboardElsewhereThePasteIsSentAtOnce) {
    DictationRig rig;
    rig.dictate("hello world");
    rig.model->pasteLast();
    rig.settle();
    EXPECT_EQ(rig.fieldText(), "hello world hello world ") << "as from the tray's menu";
}

}  // namespace
}  // namespace talvorotests
