// Pasting into XTerm from Debian. Control-V belongs to the program inside a terminal, so the
// paster sends XTerm's own Shift-Insert, with which XTerm pastes its primary selection (the
// clipboard when its selectToClipboard resource is on): the text must arrive in either
// configuration, never the user's earlier selection, and what the user had selected and copied
// must come back afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Events/X11KeyEventSystem.h"
#include "Platform/Desktop/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Desktop/SimulatedDesktop/SimulatedDesktop.h"
#include "Platform/Desktop/Workspace/X11Workspace.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ManualClock.h"
#include "Talvoro/PasteKeys.h"
#include "Talvoro/Paster.h"
#include "TalvoroTests/DesktopSession.h"
#include "TalvoroTests/LinuxDesktopTest.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/X11TestWindow.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using platform::pasteboard::ClipboardPasteboard;
using talvorotests::LinuxDesktopTest;
using talvorotests::Patience;
using talvorotests::pumpQt;

struct TerminalCase {
    const char* name;
    // XTerm's options before the program it runs.
    std::vector<std::string> options;
};

class XTermPasteTest : public LinuxDesktopTest, public testing::WithParamInterface<TerminalCase> {};

TEST_P(XTermPasteTest, TheTextArrivesAndTheUsersSelectionAndClipboardComeBack) {
    if (!std::filesystem::exists("/usr/bin/xterm")) {
        GTEST_SKIP() << "xterm is not installed (scripts/setup.sh installs it)";
    }
    startQt();
    startTarget(false);
    // What the user selected and copied earlier, in another application.
    ASSERT_EQ(target->command("select selected earlier"), "selected");
    ASSERT_EQ(target->command("copy copied earlier"), "copied");

    testsupport::TemporaryDirectory folder;
    const auto typed = folder / "typed";
    const auto windowFile = folder / "window";
    // The shell inside writes down its terminal's window, then the first 11 bytes it gets.
    std::vector<std::string> command{"xterm"};
    command.insert(command.end(), GetParam().options.begin(), GetParam().options.end());
    command.insert(command.end(), {"-e", "sh", "-c",
                                   "stty -icanon -echo; echo $WINDOWID > '" + windowFile.string() +
                                       "'; head -c 11 > '" + typed.string() + "'"});
    talvorotests::ChildProcess terminal(
        command, talvorotests::childEnvironment({{"DISPLAY", display.name()}}));
    std::string window;
    for (const Patience patience; patience.more() && window.empty();) {
        pumpQt();
        window = platform::files::fileExists(windowFile) ? platform::files::readContents(windowFile)
                                                         : "";
    }
    ASSERT_FALSE(window.empty()) << "the terminal never started";
    testsupport::X11TestWindow hand(display.name());
    hand.focus(std::stoul(window));

    auto board = ClipboardPasteboard::open();
    auto selection = ClipboardPasteboard::open(ClipboardPasteboard::Selection::primary);
    ASSERT_NE(board, nullptr);
    ASSERT_NE(selection, nullptr);
    auto workspace = platform::workspace::X11Workspace::open(display.name());
    ASSERT_NE(workspace, nullptr);
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front && front->identifier) << "the terminal's window class is not known";
    EXPECT_EQ(pasteKeys(front->identifier), PasteKeys::shiftInsert) << *front->identifier;
    const auto clock = std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue mainQueue(clock);
    platform::events::X11KeyEventSystem keys(display.name(),
                                             std::make_shared<platform::time::SystemClock>());
    platform::desktop::SimulatedDesktop trusted;
    Paster paster(*board, trusted.accessibility(), keys, *workspace, mainQueue, selection.get());
    ASSERT_TRUE(paster.paste("hello world", true).isPasted());
    std::string text;
    for (const Patience patience; patience.more() && text.size() < 11;) {
        pumpQt();
        text = platform::files::fileExists(typed) ? platform::files::readContents(typed) : "";
    }
    EXPECT_EQ(text, "hello world");
    mainQueue.runUntilIdle();
    EXPECT_TRUE(paster.pasteTaken().isReady()) << "the terminal's read was not seen";

    clock->advance(Paster::kRestoreDelay);
    mainQueue.runUntilIdle();
    const std::string selected = selectionSeenByTarget();
    EXPECT_TRUE(selected.ends_with("|selected earlier")) << selected;
    const std::string copied = clipboardSeenByTarget();
    EXPECT_TRUE(copied.ends_with("|copied earlier")) << copied;
}

INSTANTIATE_TEST_SUITE_P(Configurations, XTermPasteTest,
                         testing::Values(TerminalCase{"Default", {}},
                                         TerminalCase{"SelectToClipboard",
                                                      {"-xrm", "XTerm*selectToClipboard: true"}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace talvoro
