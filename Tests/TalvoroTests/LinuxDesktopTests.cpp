// The Linux backends against a real X server (Xvfb), a real session bus with the accessibility
// bus on it, and a Qt program of our own as the other application. Each test starts what it
// needs and skips, saying why, only where that cannot start.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Accessibility/AtspiAccessibility.h"
#include "Platform/Desktop/Events/SimulatedKeyEventSystem.h"
#include "Platform/Desktop/Events/X11KeyEventSystem.h"
#include "Platform/Desktop/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Desktop/SimulatedDesktop/SimulatedDesktop.h"
#include "Platform/Desktop/Workspace/X11WindowFocus.h"
#include "Platform/Desktop/Workspace/X11Workspace.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Text/UTF16.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ManualClock.h"
#include "Talvoro/BorrowedPasteboard.h"
#include "Talvoro/CorrectionWatcher.h"
#include "Talvoro/Paster.h"
#include "TalvoroTestSupport/ControlledEngine.h"
#include "TalvoroTestSupport/DictationRig.h"
#include "TalvoroTests/LinuxDesktopTest.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
namespace accessibility = platform::accessibility;
using platform::text::utf16;
using platform::text::utf8;
using talvorotests::LinuxDesktopTest;
using talvorotests::Patience;
using talvorotests::pumpQt;
using talvorotests::QtWindow;

// A paster over the real clipboard, whose keys go nowhere and whose accessibility is a
// simulated, trusted one: these tests are about the clipboard.
struct ClipboardPaster {
    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue mainQueue{clock};
    platform::events::SimulatedKeyEventSystem keys{clock};
    platform::desktop::SimulatedDesktop desktop;
    std::unique_ptr<platform::pasteboard::ClipboardPasteboard> board =
        platform::pasteboard::ClipboardPasteboard::open();
    std::unique_ptr<Paster> paster =
        board ? std::make_unique<Paster>(*board, desktop.accessibility(), keys, desktop.workspace(),
                                         mainQueue)
              : nullptr;
};

TEST_F(LinuxDesktopTest, AnotherClientsClipboardComesBackAfterThePaste) {
    startQt();
    startTarget(false);
    ClipboardPaster rig;
    ASSERT_NE(rig.board, nullptr);

    ASSERT_EQ(target->command("copy the user's words"), "copied");
    pumpQt();
    // Only the types of the contents: not the selection protocol's own targets, which no
    // owner can convert into data to keep.
    const auto types = rig.board->itemTypes();
    ASSERT_TRUE(types);
    ASSERT_EQ(types->size(), 1U);
    EXPECT_EQ(std::set<std::string>(types->front().begin(), types->front().end()),
              (std::set<std::string>{"text/plain", "image/png"}));
    rig.paster->prepare();
    ASSERT_TRUE(rig.paster->prepared());
    EXPECT_TRUE(rig.paster->prepared()->complete);
    EXPECT_TRUE(rig.paster->paste("Dictated text", true).isPasted());

    // The other application sees the dictated text with its markers.
    const std::string during = clipboardSeenByTarget();
    EXPECT_NE(during.find("|Dictated text"), std::string::npos) << during;
    EXPECT_NE(during.find(Paster::kTransientType), std::string::npos) << during;

    rig.clock->advance(800ms);
    rig.mainQueue.runUntilIdle();
    const std::string after = clipboardSeenByTarget();
    EXPECT_NE(after.find("|the user's words"), std::string::npos) << after;
    EXPECT_NE(after.find("image/png"), std::string::npos) << after;
}

// XTerm offers its selection with targets that describe it and its owner (LENGTH, USER,
// CLIENT_WINDOW...), some of which answer nothing: they are not contents, so they neither make
// the copy incomplete nor come back with it.
TEST_F(LinuxDesktopTest, ASelectionWhoseOwnerDescribesItselfComesBackAfterThePaste) {
    startQt();
    startTarget(false);
    auto selection = platform::pasteboard::ClipboardPasteboard::open(
        platform::pasteboard::ClipboardPasteboard::Selection::primary);
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(target->command("select-described the user's word"), "selected");
    pumpQt();
    const auto types = selection->itemTypes();
    ASSERT_TRUE(types);
    ASSERT_EQ(types->size(), 1U);
    EXPECT_EQ(types->front(), std::vector<std::string>{"text/plain"});

    const auto clock = std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue mainQueue(clock);
    BorrowedPasteboard borrowed(*selection, mainQueue);
    BorrowedPasteboard::Snapshot snapshot = borrowed.takeSnapshot();
    EXPECT_TRUE(snapshot.complete);
    const std::int64_t ours = borrowed.writeText("Dictated text");
    borrowed.restoreLater(std::move(snapshot), ours);
    EXPECT_TRUE(selectionSeenByTarget().ends_with("|Dictated text"));

    clock->advance(BorrowedPasteboard::kRestoreDelay);
    mainQueue.runUntilIdle();
    const std::string after = selectionSeenByTarget();
    EXPECT_TRUE(after.ends_with("|the user's word")) << after;
}

TEST_F(LinuxDesktopTest, TheFocusedApplicationsReadOfOurTextIsReportedAndAskingForTypesIsNot) {
    startQt();
    startTarget(false);
    ASSERT_EQ(target->command("focus line"), "focused line");
    auto board = platform::pasteboard::ClipboardPasteboard::open();
    ASSERT_NE(board, nullptr);
    int reads = 0;
    board->setReadObserver([&reads] { ++reads; });
    board->clearContents();
    board->writeItems({platform::pasteboard::PasteboardItem{
        {{std::string(platform::pasteboard::kPlainStringType),
          platform::pasteboard::pasteboardData("read me")}}}});
    pumpQt();
    EXPECT_EQ(reads, 0) << "taking the clipboard is no read";
    const std::string seen = clipboardSeenByTarget();
    EXPECT_NE(seen.find("|read me"), std::string::npos) << seen;
    EXPECT_GE(reads, 1);
    board->setReadObserver({});
}

// Keys of the simulated keyboard for the dictation key, and a real display for the paste.
class PostsToTheDisplay final : public platform::events::KeyEventSystem {
  public:
    PostsToTheDisplay(platform::events::SimulatedKeyEventSystem& keyboard,
                      const std::string& display)
        : keyboard_(keyboard), display_(display, std::make_shared<platform::time::SystemClock>()) {}
    std::unique_ptr<platform::events::KeyEventTap> createTap(
        platform::concurrency::RunLoop& runLoop, platform::concurrency::RunLoopMode mode,
        platform::events::KeyEventTapCallback callback) override {
        return keyboard_.createTap(runLoop, mode, std::move(callback));
    }
    bool isKeyDown(platform::events::KeyCode key) override { return keyboard_.isKeyDown(key); }
    platform::events::EventFlags currentFlags() override { return keyboard_.currentFlags(); }
    void post(const platform::events::KeyEvent& event) override { display_.post(event); }
    std::shared_ptr<const platform::events::KeyboardLayout> currentLayout() override {
        return display_.currentLayout();
    }
    std::optional<double> secondsSinceLastInput() override {
        return keyboard_.secondsSinceLastInput();
    }

  private:
    platform::events::SimulatedKeyEventSystem& keyboard_;
    platform::events::X11KeyEventSystem display_;
};

// Two dictations delivered one right after the other: the second text must not replace the
// first on the clipboard before the field has read it.
TEST_F(LinuxDesktopTest, TwoDictationsDeliveredBackToBackEachReachTheField) {
    startQt();
    startTarget(false);
    ASSERT_EQ(target->command("focus line"), "focused line");
    auto board = platform::pasteboard::ClipboardPasteboard::open();
    ASSERT_NE(board, nullptr);
    auto engine = std::make_shared<talvorotests::ControlledEngine>();
    talvorotests::DictationRig::Options options;
    options.engine = engine;
    options.pasteboard = board.get();
    options.keys = [this](platform::events::SimulatedKeyEventSystem& keyboard) {
        return std::make_unique<PostsToTheDisplay>(keyboard, display.name());
    };
    talvorotests::DictationRig rig(options);
    // Both transcriptions end together, so both deliveries fall in one run of the main queue.
    engine->holdTranscriptions(talvorotests::ControlledEngine::hearing("hello"));
    rig.press();
    rig.speak("hello world");
    rig.release();
    rig.finishTail();
    rig.press();
    rig.speak("meet at noon");
    rig.release();
    rig.finishTail();
    ASSERT_TRUE(engine->waitForEndedTranscription(talvorotests::ControlledEngine::hearing("meet")));
    engine->releaseTranscriptions();

    std::string text;
    for (const Patience patience; patience.more() && text != "text hello world meet at noon ";) {
        rig.settle();
        rig.mainQueue->waitForWork(10ms);
        text = target->command("text line", [&] {
            pumpQt();
            rig.settle();
        });
    }
    EXPECT_EQ(text, "text hello world meet at noon ");
    rig.waitForDeliveries();
}

TEST_F(LinuxDesktopTest, ACopyByAnotherClientMeanwhileIsKept) {
    startQt();
    startTarget(false);
    ClipboardPaster rig;
    ASSERT_NE(rig.board, nullptr);
    ASSERT_EQ(target->command("copy before"), "copied");
    pumpQt();
    rig.paster->paste("Dictated text", true);
    ASSERT_EQ(target->command("copy copied meanwhile"), "copied");
    rig.clock->advance(800ms);
    rig.mainQueue.runUntilIdle();
    const std::string after = clipboardSeenByTarget();
    EXPECT_NE(after.find("|copied meanwhile"), std::string::npos) << after;
}

TEST_F(LinuxDesktopTest, EachChangeOfTheClipboardMovesTheCountOnce) {
    startQt();
    startTarget(false);
    auto board = platform::pasteboard::ClipboardPasteboard::open();
    ASSERT_NE(board, nullptr);
    const std::int64_t start = board->changeCount();
    ASSERT_EQ(target->command("copy one"), "copied");
    EXPECT_EQ(board->changeCount(), start + 1);
    pumpQt();
    board->clearContents();
    board->writeItems(
        {platform::pasteboard::PasteboardItem{{{std::string(platform::pasteboard::kPlainStringType),
                                                platform::pasteboard::pasteboardData("ours")}}}});
    EXPECT_EQ(board->changeCount(), start + 2);
    board->clearContents();
    EXPECT_EQ(board->changeCount(), start + 3);
    const auto types = board->itemTypes();
    ASSERT_TRUE(types);
    EXPECT_TRUE(types->empty());
    // The other application sees an owner that offers no contents, only the selection
    // protocol's own targets.
    const std::string after = clipboardSeenByTarget();
    EXPECT_TRUE(after.ends_with("|")) << after;
    EXPECT_EQ(after.find("text/plain"), std::string::npos) << after;
}

// Qt takes the selection with the server time of the last event it handled; a client that
// copied after that time keeps the clipboard unless we bring Qt's time forward first.
TEST_F(LinuxDesktopTest, OurWriteTakesTheClipboardFromAClientThatCopiedSinceQtLastHeardTheServer) {
    startQt();
    startTarget(false);
    auto board = platform::pasteboard::ClipboardPasteboard::open();
    ASSERT_NE(board, nullptr);
    // Qt hears a change of a root window property, and its time is then.
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    const Atom property = XInternAtom(x, "_TALVORO_TEST_TIME", False);
    XSelectInput(x, DefaultRootWindow(x), PropertyChangeMask);
    const auto serverTime = [&] {
        XChangeProperty(x, DefaultRootWindow(x), property, XA_INTEGER, 32, PropModeAppend, nullptr,
                        0);
        while (true) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == property) {
                return event.xproperty.time;
            }
        }
    };
    const Time heard = serverTime();
    for (int round = 0; round < 20; ++round) {
        pumpQt();
    }
    // The server's millisecond clock moves on (the other application hears it too), the other
    // application copies, and we write without our Qt having handled anything since.
    for (int round = 0; round < 100000 && serverTime() <= heard; ++round) {
    }
    XCloseDisplay(x);
    ASSERT_EQ(target->command("copy the user's words"), "copied");
    board->clearContents();
    EXPECT_TRUE(board->writeItems(
        {platform::pasteboard::PasteboardItem{{{std::string(platform::pasteboard::kPlainStringType),
                                                platform::pasteboard::pasteboardData("ours")}}}}));
    const std::string after = clipboardSeenByTarget();
    EXPECT_TRUE(after.ends_with("|ours")) << after;
}

TEST_F(LinuxDesktopTest, AnOwnerThatNeverAnswersGivesAnIncompleteSnapshot) {
    startQt();
    startTarget(false);
    ClipboardPaster rig;
    ASSERT_NE(rig.board, nullptr);
    ASSERT_EQ(target->command("copy frozen words"), "copied");
    pumpQt();
    target->send("freeze");
    // Qt waits for the owner as long as its clipboard does, then gives up.
    EXPECT_TRUE(rig.paster->paste("Dictated text", true).isPasted());
    EXPECT_FALSE(rig.paster->hasPendingRestore());
    target->send("thaw");
    EXPECT_EQ(target->nextLine(), "thawed");
    const std::string after = clipboardSeenByTarget();
    EXPECT_NE(after.find("|Dictated text"), std::string::npos) << after;
}

TEST_F(LinuxDesktopTest, TheFrontApplicationIsTheFocusedWindowsProcess) {
    startTarget(false);
    auto workspace = platform::workspace::X11Workspace::open(display.name());
    ASSERT_NE(workspace, nullptr);
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processID, target->pid());
    EXPECT_EQ(front->identifier, "TalvoroTargetApp");
}

// "Paste Last Dictation" chosen in the application's own window (its menu bar, where there is
// no tray): the keyboard goes back to the field that held it before the window took it, and the
// text arrives there. The test's process stands for the application and a window of its own for
// the main window.
TEST_F(LinuxDesktopTest, APasteChosenInOurWindowArrivesInTheFieldThatHadTheKeyboardBefore) {
    startQt();
    startTarget(false);
    ASSERT_EQ(target->command("focus line"), "focused line");
    auto board = platform::pasteboard::ClipboardPasteboard::open();
    ASSERT_NE(board, nullptr);
    auto windowFocus = platform::workspace::X11WindowFocus::open(display.name());
    ASSERT_NE(windowFocus, nullptr);
    talvorotests::DictationRig::Options options;
    options.pasteboard = board.get();
    options.windowFocus = windowFocus.get();
    options.keys = [this](platform::events::SimulatedKeyEventSystem& keyboard) {
        return std::make_unique<PostsToTheDisplay>(keyboard, display.name());
    };
    talvorotests::DictationRig rig(options);
    HistoryEntry dictated;
    dictated.text = "hello world";
    rig.history->add(dictated);

    // The window takes the keyboard as a click on it would, at the server's time.
    QtWindow ours(300, 200);
    ours.show();
    for (const Patience patience; patience.more() && !ours.isExposed();) {
        pumpQt();
    }
    ASSERT_TRUE(ours.isExposed());
    std::vector<std::optional<platform::workspace::SessionWindow>> heard;
    const auto subscription = windowFocus->observe(
        *rig.mainQueue, [&heard](std::optional<platform::workspace::SessionWindow> window) {
            heard.push_back(window);
        });
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    XSetInputFocus(x, static_cast<Window>(ours.winId()), RevertToParent, CurrentTime);
    XSync(x, False);
    XCloseDisplay(x);
    // The controller heard the change before this test's own observer, which came later.
    const platform::workspace::SessionWindow ourWindow{ours.winId(),
                                                       platform::workspace::currentProcessID()};
    for (const Patience patience;
         patience.more() && (heard.empty() || heard.back() != ourWindow);) {
        rig.mainQueue->waitForWork(10ms);
        rig.settle();
    }
    ASSERT_FALSE(heard.empty());
    ASSERT_EQ(heard.back(), ourWindow);

    rig.model->pasteLast();
    std::string text;
    for (const Patience patience; patience.more() && text != "text hello world ";) {
        rig.settle();
        rig.mainQueue->waitForWork(10ms);
        text = target->command("text line", [&] {
            pumpQt();
            rig.settle();
        });
    }
    EXPECT_EQ(text, "text hello world ");
    EXPECT_TRUE(rig.panelNotices().empty());
}

TEST_F(LinuxDesktopTest, TrustMeansTheDisplayCanWatchAndPostKeys) {
    accessibility::AtspiAccessibility withDisplay(display.name());
    EXPECT_TRUE(withDisplay.isProcessTrusted());
    accessibility::AtspiAccessibility withoutDisplay(std::nullopt);
    EXPECT_FALSE(withoutDisplay.isProcessTrusted());
    accessibility::AtspiAccessibility unreachable(std::string(":4097"));
    EXPECT_FALSE(unreachable.isProcessTrusted());
    EXPECT_EQ(platform::workspace::X11Workspace::open(":4097"), nullptr);
}

// libatspi aborts the whole process inside libdbus when it is started without a session bus
// that answers; the service must find that out first and simply have no elements.
TEST_F(LinuxDesktopTest, WithoutABusThatAnswersNoElementAnswersAndNothingAborts) {
    struct BusCase {
        const char* name;
        std::optional<std::string> sessionBus;
        std::optional<std::string> accessibilityBus;
    };
    const std::string nowhere = "unix:path=/nonexistent/talvoro-test-bus";
    for (const BusCase& c :
         {BusCase{"no bus at all", std::nullopt, std::nullopt},
          BusCase{"a session bus nobody serves", nowhere, std::nullopt},
          BusCase{"an accessibility bus nobody serves", std::nullopt, nowhere},
          BusCase{"a malformed address", std::string("no-such-transport:"), std::nullopt}}) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedEnvironmentVariable session("DBUS_SESSION_BUS_ADDRESS", c.sessionBus);
        testsupport::ScopedEnvironmentVariable own("AT_SPI_BUS_ADDRESS", c.accessibilityBus);
        accessibility::AtspiAccessibility service(display.name());
        EXPECT_FALSE(service.isConnected());
        // Trust is the display's, which answers.
        EXPECT_TRUE(service.isProcessTrusted());
        EXPECT_FALSE(service.isSecureEventInputEnabled());
        EXPECT_FALSE(accessibility::elementAttribute(service, service.systemWideElement(),
                                                     accessibility::kAttributeFocusedUIElement));
        const accessibility::Element application =
            service.applicationElement(static_cast<std::int32_t>(::getpid()));
        EXPECT_FALSE(
            accessibility::stringAttribute(service, application, accessibility::kAttributeRole));
        EXPECT_EQ(service.createObserver(
                      static_cast<std::int32_t>(::getpid()),
                      [](const accessibility::Element&, std::string_view) {},
                      [](std::function<void()> work) { work(); }),
                  nullptr);
    }
}

TEST_F(LinuxDesktopTest, TheTargetsFieldsMapOntoTheRolesAndUnits) {
    startAccessibility();
    startTarget(true);
    const accessibility::Element application = atspi->applicationElement(target->pid());
    atspi->setMessagingTimeout(application, 2s);
    ASSERT_EQ(target->command("set line Hi \xF0\x9F\x98\x80 there"), "set");
    ASSERT_EQ(target->command("focus line"), "focused line");

    std::optional<accessibility::Element> focused;
    for (const Patience patience; patience.more() && !focused;) {
        focused = accessibility::elementAttribute(*atspi, application,
                                                  accessibility::kAttributeFocusedUIElement);
    }
    ASSERT_TRUE(focused);
    EXPECT_EQ(accessibility::stringAttribute(*atspi, *focused, accessibility::kAttributeRole),
              u"AXTextField");
    EXPECT_EQ(accessibility::stringAttribute(*atspi, *focused, accessibility::kAttributeValue),
              u"Hi \U0001F600 there");
    EXPECT_EQ(accessibility::integerAttribute(*atspi, *focused,
                                              accessibility::kAttributeNumberOfCharacters),
              11);
    // The cursor at the end: 10 characters, 11 UTF-16 units.
    EXPECT_EQ(
        accessibility::rangeAttribute(*atspi, *focused, accessibility::kAttributeSelectedTextRange),
        (accessibility::TextRange{11, 0}));
    EXPECT_EQ(accessibility::booleanAttribute(*atspi, *focused, accessibility::kAttributeFocused),
              true);
    EXPECT_FALSE(atspi->isSecureEventInputEnabled());

    // After the emoji: 4 characters, 5 UTF-16 units in.
    ASSERT_EQ(target->command("cursor line 5"), "cursor");
    std::optional<accessibility::TextRange> cursor;
    for (const Patience patience; patience.more() && cursor != accessibility::TextRange{5, 0};) {
        cursor = accessibility::rangeAttribute(*atspi, *focused,
                                               accessibility::kAttributeSelectedTextRange);
    }
    EXPECT_EQ(cursor, (accessibility::TextRange{5, 0}));

    ASSERT_EQ(target->command("focus area"), "focused area");
    std::optional<std::u16string> role;
    for (const Patience patience; patience.more() && role != u"AXTextArea";) {
        if (auto area = accessibility::elementAttribute(
                *atspi, application, accessibility::kAttributeFocusedUIElement)) {
            role = accessibility::stringAttribute(*atspi, *area, accessibility::kAttributeRole);
        }
    }
    EXPECT_EQ(role, u"AXTextArea");

    ASSERT_EQ(target->command("focus password"), "focused password");
    bool secure = false;
    for (const Patience patience; patience.more() && !secure;) {
        secure = atspi->isSecureEventInputEnabled();
    }
    EXPECT_TRUE(secure);
    const auto password = accessibility::elementAttribute(
        *atspi, application, accessibility::kAttributeFocusedUIElement);
    ASSERT_TRUE(password);
    EXPECT_EQ(accessibility::stringAttribute(*atspi, *password, accessibility::kAttributeSubrole),
              u"AXSecureTextField");
    EXPECT_FALSE(accessibility::stringAttribute(*atspi, *password, accessibility::kAttributeValue));
}

TEST_F(LinuxDesktopTest, APasswordFieldKeepsThePasteOnTheClipboard) {
    startQt();
    startAccessibility();
    startTarget(true);
    ASSERT_EQ(target->command("focus password"), "focused password");
    bool secure = false;
    for (const Patience patience; patience.more() && !secure;) {
        secure = atspi->isSecureEventInputEnabled();
    }
    ASSERT_TRUE(secure);
    auto board = platform::pasteboard::ClipboardPasteboard::open();
    ASSERT_NE(board, nullptr);
    platform::concurrency::MainQueue mainQueue;
    platform::events::SimulatedKeyEventSystem keys;
    platform::desktop::SimulatedDesktop desktop;
    Paster paster(*board, *atspi, keys, desktop.workspace(), mainQueue);
    // The paster gives the field a fraction of a second to answer, and a loaded machine may
    // miss that; the keys here are simulated, so a paste that went ahead reaches no field and
    // asking again is harmless. What must hold is that an answer in time keeps the text back.
    const auto secureOutcome = Paster::Outcome::clipboardOnly(Paster::kSecureFieldMessage);
    std::optional<Paster::Outcome> outcome;
    for (const Patience patience; patience.more() && outcome != secureOutcome;) {
        outcome = paster.paste("secret words", true);
    }
    EXPECT_EQ(outcome, secureOutcome);
    EXPECT_EQ(target->command("text password"), "text ");
    const std::string clipboard = clipboardSeenByTarget();
    EXPECT_NE(clipboard.find("|secret words"), std::string::npos) << clipboard;
}

// Wherever the desktop's accessibility is on, our own process is on the accessibility bus too,
// and its toolkit answers for its windows on the main thread: the very thread that waits for
// the session's focused element before a paste. The search must find the other application's
// password field all the same, within the time-out, rather than wait on itself.
TEST_F(LinuxDesktopTest, APasswordFieldIsFoundWhileOurOwnProcessIsOnTheAccessibilityBus) {
    startAccessibility();
    const testsupport::ScopedEnvironmentVariable exposed("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    startQt();
    QtWindow ours(200, 100);
    ours.show();
    ours.requestActivate();
    const std::string absent = "atspi:no-application:" + std::to_string(getpid());
    bool registered = false;
    for (const Patience patience; patience.more() && !registered;) {
        pumpQt();
        registered = atspi->applicationElement(getpid()).identity() != absent;
    }
    ASSERT_TRUE(registered) << "our process never showed on the accessibility bus";
    startTarget(true);
    ASSERT_EQ(target->command("focus password", pumpQt), "focused password");
    atspi->setMessagingTimeout(atspi->systemWideElement(), 2s);
    bool secure = false;
    for (const Patience patience; patience.more() && !secure;) {
        secure = atspi->isSecureEventInputEnabled();
        pumpQt();
    }
    EXPECT_TRUE(secure);
}

TEST_F(LinuxDesktopTest, AFrozenOrVanishedApplicationIsNoAnswer) {
    startAccessibility();
    startTarget(true);
    const accessibility::Element application = atspi->applicationElement(target->pid());
    // Answering, it answers well within a generous time-out on a busy machine.
    atspi->setMessagingTimeout(application, 5s);
    ASSERT_TRUE(accessibility::stringAttribute(*atspi, application, accessibility::kAttributeRole));
    atspi->setMessagingTimeout(application, 250ms);
    target->send("freeze");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(accessibility::elementAttribute(*atspi, application,
                                                 accessibility::kAttributeFocusedUIElement));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    target->send("thaw");
    EXPECT_EQ(target->nextLine(), "thawed");

    const accessibility::Element nobody = atspi->applicationElement(999999);
    EXPECT_FALSE(accessibility::stringAttribute(*atspi, nobody, accessibility::kAttributeRole));
    EXPECT_EQ(atspi
                  ->createObserver(
                      999999, [](const accessibility::Element&, std::string_view) {},
                      [](std::function<void()> work) { work(); })
                  ->add(nobody, accessibility::kNotificationValueChanged),
              false);
}

// The reasons the watches logged for ending, in order.
std::vector<std::string> watchEndings(const platform::log::ScopedLogCapture& log) {
    std::vector<std::string> reasons;
    for (const std::string& message : log.messages("learn")) {
        if (message.starts_with("Correction watch ended (")) {
            reasons.push_back(message.substr(24, message.find(')') - 24));
        }
    }
    return reasons;
}

// Moves the watcher's clock on in steps of 0.1 s, letting its thread finish each step's work,
// until a watch ends or `limit` has passed.
void passUntilEnded(CorrectionWatcher& watcher, platform::time::ManualClock& clock,
                    const platform::log::ScopedLogCapture& log, std::chrono::nanoseconds limit) {
    for (std::chrono::nanoseconds passed{0}; passed < limit && watchEndings(log).empty();
         passed += 100ms) {
        clock.advance(100ms);
        watcher.drain();
    }
}

// A correction watcher over the real accessibility service and the display's workspace, on a
// clock of the test's own, with what it logs and the edits it reports.
struct RealWatch {
    RealWatch(accessibility::Accessibility& service, const std::string& displayName)
        : workspace(platform::workspace::X11Workspace::open(displayName)) {
        if (workspace) {
            watcher = std::make_unique<CorrectionWatcher>(service, *workspace, mainQueue, clock);
            watcher->onEdited = [this](const CorrectionWatcher::Edit& edit) {
                edits.push_back(edit);
            };
        }
    }

    // Watches `text` pasted into the target application's focused field.
    void start(const std::string& text, pid_t pid) {
        ASSERT_NE(watcher, nullptr) << "the display gave no workspace";
        watcher->start(text, text, "entry", pid, "TalvoroTargetApp");
        watcher->drain();
    }

    // Starts the watch and lets its first read find the field.
    void startWatching(const std::string& text, pid_t pid) {
        start(text, pid);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        clock->advance(250ms);
        ASSERT_TRUE(watcher->drain());
        const auto messages = log.messages("learn");
        ASSERT_NE(std::find(messages.begin(), messages.end(), "Watching a field for corrections"),
                  messages.end());
    }

    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue mainQueue{clock};
    std::unique_ptr<platform::workspace::Workspace> workspace;
    platform::log::ScopedLogCapture log;
    std::unique_ptr<CorrectionWatcher> watcher;
    std::vector<CorrectionWatcher::Edit> edits;
};

// An observer of the test's own on the target application's focused field: it tells when the
// field has announced `notification`, which the watcher's observer, registered first, hears in
// the same delivery.
class FieldNotifications {
  public:
    FieldNotifications(accessibility::Accessibility& service, pid_t pid,
                       std::string_view notification) {
        const accessibility::Element application = service.applicationElement(pid);
        service.setMessagingTimeout(application, 2s);
        const auto field = accessibility::elementAttribute(
            service, application, accessibility::kAttributeFocusedUIElement);
        if (!field) {
            return;
        }
        observer_ = service.createObserver(
            pid,
            [this](const accessibility::Element&, std::string_view) {
                const std::lock_guard lock(mutex_);
                ++count_;
                heard_.notify_all();
            },
            [](std::function<void()> work) { work(); });
        listening_ = observer_ && observer_->add(*field, notification);
    }

    bool listening() const { return listening_; }

    bool waitForOne() {
        std::unique_lock lock(mutex_);
        return heard_.wait_for(lock, 10s, [this] { return count_ > 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable heard_;
    int count_ = 0;
    std::unique_ptr<accessibility::Observer> observer_;
    bool listening_ = false;
};

TEST_F(LinuxDesktopTest, AFieldOverTheLimitIsNotWatched) {
    startAccessibility();
    startTarget(true);
    // 25,000 units, the dictation at the end, where the cursor is.
    const std::string text = std::string(25000 - 12, 'x') + " hello world";
    ASSERT_EQ(target->command("set area " + text), "set");
    ASSERT_EQ(target->command("focus area"), "focused area");
    const accessibility::Element application = atspi->applicationElement(target->pid());
    atspi->setMessagingTimeout(application, 2s);
    std::optional<std::int64_t> count;
    for (const Patience patience; patience.more() && count != 25000;) {
        if (auto area = accessibility::elementAttribute(
                *atspi, application, accessibility::kAttributeFocusedUIElement)) {
            count = accessibility::integerAttribute(*atspi, *area,
                                                    accessibility::kAttributeNumberOfCharacters);
        }
    }
    ASSERT_EQ(count, 25000);

    RealWatch watch(*atspi, display.name());
    ASSERT_NO_FATAL_FAILURE(watch.start("hello world", target->pid()));
    passUntilEnded(*watch.watcher, *watch.clock, watch.log, 3s);
    EXPECT_EQ(watchEndings(watch.log), std::vector<std::string>{"paste not found"});
}

TEST_F(LinuxDesktopTest, AWatchEndsWhenTheApplicationQuits) {
    startAccessibility();
    startTarget(true);
    ASSERT_EQ(target->command("set line see you at the cafe"), "set");
    ASSERT_EQ(target->command("focus line"), "focused line");
    RealWatch watch(*atspi, display.name());
    ASSERT_NO_FATAL_FAILURE(watch.startWatching("see you at the cafe", target->pid()));

    FieldNotifications destroyed(*atspi, target->pid(),
                                 accessibility::kNotificationUIElementDestroyed);
    ASSERT_TRUE(destroyed.listening());
    target.reset();
    ASSERT_TRUE(destroyed.waitForOne());
    ASSERT_TRUE(watch.watcher->drain());
    passUntilEnded(*watch.watcher, *watch.clock, watch.log, 10s);
    const auto endings = watchEndings(watch.log);
    ASSERT_EQ(endings.size(), 1U) << testing::PrintToString(endings);
    EXPECT_EQ(endings.front(), "field gone");
    watch.mainQueue.runUntilIdle();
    EXPECT_TRUE(watch.edits.empty());
}

// The watcher on the target application: the dictation is pasted with Control-V through XTest,
// the user types after it through XTest, and the watcher reports the edit.
TEST_F(LinuxDesktopTest, TheWatcherFindsAPastedTextAndReportsAnEditTypedThroughXTest) {
    startQt();
    startAccessibility();
    startTarget(true);
    ASSERT_EQ(target->command("focus line"), "focused line");

    auto board = platform::pasteboard::ClipboardPasteboard::open();
    ASSERT_NE(board, nullptr);
    board->clearContents();
    board->writeItems({platform::pasteboard::PasteboardItem{
        {{std::string(platform::pasteboard::kPlainStringType),
          platform::pasteboard::pasteboardData("hello world")}}}});
    typeKey(XK_v, true);
    std::string text;
    for (const Patience patience; patience.more() && text != "text hello world";) {
        text = target->command("text line", pumpQt);
    }
    ASSERT_EQ(text, "text hello world");

    RealWatch watch(*atspi, display.name());
    ASSERT_NO_FATAL_FAILURE(watch.startWatching("hello world", target->pid()));
    FieldNotifications changed(*atspi, target->pid(), accessibility::kNotificationValueChanged);
    ASSERT_TRUE(changed.listening());
    typeKey(XK_exclam, false, true);
    ASSERT_TRUE(changed.waitForOne());
    ASSERT_TRUE(watch.watcher->drain());
    for (int step = 0; step < 60 && watch.edits.empty(); ++step) {
        watch.clock->advance(100ms);
        watch.watcher->drain();
        watch.mainQueue.runUntilIdle();
    }
    ASSERT_EQ(watch.edits.size(), 1U);
    EXPECT_EQ(watch.edits[0].original, "hello world");
    EXPECT_EQ(watch.edits[0].edited, "hello world!");
    EXPECT_EQ(watch.edits[0].bundleID, "TalvoroTargetApp");
}

}  // namespace
}  // namespace talvoro
