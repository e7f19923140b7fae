// Pasting into XTerm from Debian. Control-V belongs to the program inside a terminal, so the
// paster sends XTerm's own Shift-Insert, with which XTerm pastes its primary selection (the
// clipboard when its selectToClipboard resource is on): the text must arrive in either
// configuration, never the user's earlier selection, and what the user had selected and copied
// must come back afterwards, also when the user selected it in XTerm itself.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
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
    // Where a selection made in the terminal goes, as the other application asks for it:
    // "selection" (the primary selection) or "clipboard".
    std::string selectionTarget;
};

// The case by its name in the test's listing, not as the bytes of the record.
void PrintTo(const TerminalCase& terminalCase, std::ostream* stream) {
    *stream << terminalCase.name;
}

// An XTerm on the test's display whose shell prints `shown` on its first line, then writes
// down its terminal's window and the first 11 bytes it gets.
struct Terminal {
    Terminal(const std::string& displayName, const std::vector<std::string>& options,
             const std::string& shown) {
        // At the screen's corner, above the windows mapped before it, so that a click at a
        // point of its first line lands there.
        std::vector<std::string> command{"xterm", "-geometry", "40x4+0+0"};
        command.insert(command.end(), options.begin(), options.end());
        command.insert(command.end(),
                       {"-e", "sh", "-c",
                        "stty -icanon -echo; printf '%s\\n' '" + shown + "'; echo $WINDOWID > '" +
                            windowFile.string() + "'; head -c 11 > '" + typed.string() + "'"});
        process.emplace(command, talvorotests::childEnvironment({{"DISPLAY", displayName}}));
        for (const Patience patience; patience.more() && window.empty();) {
            pumpQt();
            window = platform::files::fileExists(windowFile)
                         ? platform::files::readContents(windowFile)
                         : "";
        }
    }

    // What the shell got, once it has all 11 bytes or the patience ran out.
    std::string typedText() const {
        std::string text;
        for (const Patience patience; patience.more() && text.size() < 11;) {
            pumpQt();
            text = platform::files::fileExists(typed) ? platform::files::readContents(typed) : "";
        }
        return text;
    }

    testsupport::TemporaryDirectory folder;
    std::filesystem::path typed = folder / "typed";
    std::filesystem::path windowFile = folder / "window";
    std::optional<talvorotests::ChildProcess> process;
    // Its window's number; empty when it never started.
    std::string window;
};

class XTermPasteTest : public LinuxDesktopTest, public testing::WithParamInterface<TerminalCase> {
  protected:
    void SetUp() override {
        LinuxDesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!std::filesystem::exists("/usr/bin/xterm")) {
            GTEST_SKIP() << "xterm is not installed (scripts/setup.sh installs it)";
        }
    }

    // Pastes "hello world" into the terminal with the keys it takes, and lets the borrowed
    // selections go back once the terminal has read it.
    void pasteInto(const Terminal& terminal) {
        testsupport::X11TestWindow hand(display.name());
        // The shell may write the window's number before XTerm's request to map it reaches
        // the server: the focus goes to the window once it is viewable.
        ASSERT_TRUE(hand.focus(std::stoul(terminal.window))) << "the terminal never took the focus";
        auto board = ClipboardPasteboard::open();
        auto selection = ClipboardPasteboard::open(ClipboardPasteboard::Selection::primary);
        ASSERT_NE(board, nullptr);
        ASSERT_NE(selection, nullptr);
        auto workspace = platform::workspace::X11Workspace::open(display.name());
        ASSERT_NE(workspace, nullptr);
        // XTerm names its window's process and class in its own time, beside mapping it.
        std::optional<platform::workspace::RunningApplication> front;
        for (const Patience patience; patience.more() && !(front && front->identifier);) {
            front = workspace->frontmostApplication();
        }
        ASSERT_TRUE(front && front->identifier) << "the terminal's window class is not known";
        EXPECT_EQ(pasteKeys(front->identifier), PasteKeys::shiftInsert) << *front->identifier;
        const auto clock = std::make_shared<platform::time::ManualClock>();
        platform::concurrency::MainQueue mainQueue(clock);
        platform::events::X11KeyEventSystem keys(display.name(),
                                                 std::make_shared<platform::time::SystemClock>());
        platform::desktop::SimulatedDesktop trusted;
        Paster paster(*board, trusted.accessibility(), keys, *workspace, mainQueue,
                      selection.get());
        ASSERT_TRUE(paster.paste("hello world", true).isPasted());
        EXPECT_EQ(terminal.typedText(), "hello world");
        mainQueue.runUntilIdle();
        EXPECT_TRUE(paster.pasteTaken().isReady()) << "the terminal's read was not seen";

        clock->advance(Paster::kRestoreDelay);
        mainQueue.runUntilIdle();
    }
};

TEST_P(XTermPasteTest, TheTextArrivesAndTheUsersSelectionAndClipboardComeBack) {
    startQt();
    startTarget(false);
    // What the user selected and copied earlier, in another application.
    ASSERT_EQ(target->command("select selected earlier"), "selected");
    ASSERT_EQ(target->command("copy copied earlier"), "copied");

    const Terminal terminal(display.name(), GetParam().options, "");
    ASSERT_FALSE(terminal.window.empty()) << "the terminal never started";
    pasteInto(terminal);

    const std::string selected = selectionSeenByTarget();
    EXPECT_TRUE(selected.ends_with("|selected earlier")) << selected;
    const std::string copied = clipboardSeenByTarget();
    EXPECT_TRUE(copied.ends_with("|copied earlier")) << copied;
}

// XTerm offers its selection with targets that are not contents (LENGTH, USER, CLIENT_WINDOW
// and more), some of which it does not answer: the word the user selected there still comes
// back.
TEST_P(XTermPasteTest, AWordTheUserSelectedInTheTerminalComesBack) {
    startQt();
    startTarget(false);
    // The hand's own window first, so that the terminal is mapped above it.
    testsupport::X11TestWindow hand(display.name());
    const Terminal terminal(display.name(), GetParam().options, "dictionary");
    ASSERT_FALSE(terminal.window.empty()) << "the terminal never started";
    // A double click on the word the shell printed at the start of the first line. A busy
    // terminal may not show the word yet: a double click that selected nothing is made again,
    // a second later, when its clicks can no longer count as more clicks of the last one.
    const std::string& selection = GetParam().selectionTarget;
    std::string selected;
    for (const Patience patience; patience.more() && !selected.ends_with("|dictionary");) {
        hand.click(12, 8, 2);
        const auto again = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < again && !selected.ends_with("|dictionary")) {
            selected = seenByTarget(selection);
        }
    }
    ASSERT_TRUE(selected.ends_with("|dictionary")) << "the double click selected " << selected;

    pasteInto(terminal);

    selected = seenByTarget(selection);
    EXPECT_TRUE(selected.ends_with("|dictionary")) << selected;
}

INSTANTIATE_TEST_SUITE_P(Configurations, XTermPasteTest,
                         testing::Values(TerminalCase{"Default", {}, "selection"},
                                         TerminalCase{"SelectToClipboard",
                                                      {"-xrm", "XTerm*selectToClipboard: true"},
                                                      "clipboard"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace talvoro
