/*
 * Drives a tray icon and its menu on a test Qt application and checks what a user would meet: menu
 * lines, icon contrast, log messages and the queue's running mode. Each fixture test builds a loop
 * on the shared queue, then a tray on that loop, and fills the tray with update() or through a
 * controller that reads watched values. Menus are compared as lines of text, icons as painted
 * pixels. A change to a watched value reaches the menus only once Qt events are processed, so the
 * controller test pumps events before it compares.
 */
#include "TalvoroApp/TrayIcon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "TalvoroApp/QtMainLoop.h"
#include "TalvoroApp/TrayController.h"
#include "TalvoroAppTests/QtTestApplication.h"

namespace talvoro::app {
namespace {

// The Qt menu as lines: "[title|shortcut]" for an enabled action, "(title)" for a disabled one
// and "---" for a separator, the same shape the view model's tests use.
std::vector<std::string> describe(const QMenu& menu) {
    std::vector<std::string> lines;
    for (const QAction* action : menu.actions()) {
        // Separators are actions too, so they are sorted out first; otherwise they would be
        // printed as titles.
        if (action->isSeparator()) {
            lines.push_back("---");
            continue;
        }
        const std::string title = action->text().toStdString();
        if (!action->isEnabled()) {
            lines.push_back("(" + title + ")");
            continue;
        }
        const std::string shortcut = action->shortcut().toString().toStdString();
        // The bar appears only with a shortcut, so the same item reads "[Quit Talvoro]" in a menu
        // without shortcuts and "[Quit Talvoro|Ctrl+Q]" in one with them.
        lines.push_back("[" + title + (shortcut.empty() ? "" : "|" + shortcut) + "]");
    }
    return lines;
}

// The queue and its clock are members, so they outlive the loop and the tray that each test makes
// as locals.
class TrayIconTest : public ::testing::Test {
  protected:
    // Qt widgets need an application object, so it is made before a test body creates its first
    // menu.
    void SetUp() override { testing::testApplication(); }

    // Must stay above the queue, which is initialised from it.
    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue queue{clock};
};

TEST_F(TrayIconTest, TheQtMenuShowsTheItemsOfTheContent) {
    QtMainLoop loop(queue);
    TrayIcon tray(loop);
    int opened = 0;
    const std::vector<MenuItem> items = {
        MenuItem::line("Ready"),
        MenuItem::line("Last: 412 ms"),
        MenuItem::separator(),
        MenuItem::button(
            "Open Talvoro…", [&] { ++opened; }, "Ctrl+,"),
        MenuItem::separator(),
        MenuItem::button(
            "Quit Talvoro", [] {}, "Ctrl+Q"),
    };
    tray.update(items, "waveform");
    EXPECT_EQ(describe(tray.menu()),
              (std::vector<std::string>{"(Ready)", "(Last: 412 ms)", "---", "[Open Talvoro…]",
                                        "---", "[Quit Talvoro]"}))
        << "a tray menu has no window to take its shortcuts' keys";
    // Separators count as actions, so index 3 is the button after two lines and a separator.
    tray.menu().actions()[3]->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(tray.symbol(), "waveform");
}

// Relative luminance of a colour, as contrast ratios are measured.
double luminance(const QColor& colour) {
    // Undoes the sRGB curve, straight up to 0.04045 and a power above it, because the weights
    // below hold for linear light only.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// The lighter colour is the numerator, so the order of the arguments does not matter. The result
// runs from 1 for equal colours to 21 for black and white: (1 + 0.05) / (0 + 0.05).
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of the pixels the icon covers, drawn on a panel of that colour, that stand out
// from it at the contrast asked of graphics (3:1).
double shareStandingOut(const QIcon& icon, const QColor& panel) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    // The painter has to finish with the image before its pixels are read.
    painter.end();
    int covered = 0;
    int standingOut = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel still equal to the panel counts as uncovered. Translucent edges have already
            // blended with the panel, so they are judged by the colour that is seen.
            if (pixel == panel) {
                continue;
            }
            ++covered;
            standingOut += contrast(pixel, panel) >= 3 ? 1 : 0;
        }
    }
    // An icon that paints nothing gets 0 instead of a division by zero, and so falls below the
    // bound the test asks for.
    return covered == 0 ? 0 : static_cast<double>(standingOut) / covered;
}

TEST_F(TrayIconTest, EveryStateOfTheIconStandsOutOnALightPanelAsOnADarkOne) {
    QtMainLoop loop(queue);
    TrayIcon tray(loop);
    for (const char* symbol : {"waveform", "waveform.circle.fill", "ellipsis.circle",
                               "exclamationmark.triangle", "arrow.down.circle"}) {
        tray.update({}, symbol);
        for (const QColor panel : {QColor(0xf6, 0xf5, 0xf4), QColor(0x2b, 0x2b, 0x2b)}) {
            // The bound holds for each symbol on each panel separately: with 400 covered pixels,
            // 100 must reach 3:1.
            EXPECT_GE(shareStandingOut(tray.icon(), panel), 0.25)
                << symbol << " on " << panel.name().toStdString();
        }
    }
}

// An item may change the state the menu is built from; the menu is then rebuilt while the
// action that did it is still running, which must not pull it out from under itself.
TEST_F(TrayIconTest, TheMenuCanBeRebuiltFromInsideOneOfItsActions) {
    QtMainLoop loop(queue);
    TrayIcon tray(loop);
    int rebuilds = 0;
    // Declared apart from its assignment so that the lambda can capture it by reference and give
    // itself to the button of the menu it builds.
    std::function<void()> rebuild;
    rebuild = [&] {
        ++rebuilds;
        tray.update({MenuItem::line("Ready"), MenuItem::button("Copy Last Dictation", rebuild)},
                    "ellipsis.circle");
    };
    rebuild();
    // Index 1 is the button below "Ready". Its action replaces the very menu items it was
    // triggered from.
    tray.menu().actions()[1]->trigger();
    // Gives work posted during the trigger its turn, so the checks see the menu after that too.
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(describe(tray.menu()),
              (std::vector<std::string>{"(Ready)", "[Copy Last Dictation]"}));
}

TEST_F(TrayIconTest, WithoutATrayHostItSaysSoOnceAndRunsOn) {
    // Capturing starts before the tray exists, so a message logged while it is constructed would
    // be counted as well.
    platform::log::ScopedLogCapture capture;
    QtMainLoop loop(queue);
    TrayIcon tray(loop);
    // The offscreen platform has no notification area.
    ASSERT_FALSE(tray.hasTrayHost());
    tray.update({MenuItem::line("Ready")}, "waveform");
    tray.update({MenuItem::line("Listening…")}, "waveform.circle.fill");
    const auto messages = capture.messages("app");
    // Two updates, one message. The assertion also stops the test before messages[0] could be read
    // from an empty list.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("No system tray"), std::string::npos);
}

TEST_F(TrayIconTest, TheOpenMenuKeepsTheQueueTracking) {
    QtMainLoop loop(queue);
    TrayIcon tray(loop);
    tray.update({MenuItem::line("Ready")}, "waveform");
    tray.menu().popup(QPoint(5, 5));
    // popup() returns at once, unlike exec(), so events are pumped until the menu is really
    // showing.
    ASSERT_TRUE(testing::processEventsUntil([&] { return tray.menu().isVisible(); }));
    EXPECT_EQ(queue.runningMode(), platform::concurrency::RunLoopMode::eventTracking);
    tray.menu().hide();
    // No events are pumped after hide(), so the mode has to be back by the time that call returns.
    EXPECT_EQ(queue.runningMode(), platform::concurrency::RunLoopMode::defaultMode);
}

// Fills the place of the menu's actions where a test only reads the menu and triggers nothing.
class NoActions final : public MenuActions {
  public:
    void openAddress(const std::string&) override {}
    void retryLastFailed() override {}
    void pasteLast() override {}
    void copyLast() override {}
    void correctDictation(const platform::system::UUID&, const std::string&) override {}
    void undoLastLearned() override {}
    void reloadModel() override {}
    void openWindow() override {}
    void quit() override {}
};

class NoPrompt final : public CorrectionPrompt {
  public:
    std::optional<std::string> run(const std::string&) override { return std::nullopt; }
};

// Published values change; the tray is rebuilt once per burst, from the settled values, after
// the queue's turn.
TEST_F(TrayIconTest, TheTrayFollowsThePublishedState) {
    QtMainLoop loop(queue);
    TrayIcon tray(loop);
    NoActions actions;
    NoPrompt prompt;
    const MenuContent content(actions, prompt, queue);
    platform::concurrency::Published<std::string> headline{"Ready"};
    platform::concurrency::Published<bool> modelFailed{false};
    int reads = 0;
    // The values are read when the controller asks, not when they change, which is why a rebuild
    // sees them settled. The counter shows how many rebuilds took place.
    TrayController controller(tray, content, queue, [&] {
        ++reads;
        TrayState state;
        state.menu.headline = headline.value();
        state.menu.modelFailed = modelFailed.value();
        state.symbol = modelFailed.value() ? "exclamationmark.triangle" : "waveform";
        return state;
    });
    controller.watch(headline);
    controller.watch(modelFailed);
    // A desktop without a tray shows the same menu in the main window's menu bar.
    QMenu windowMenu;
    controller.addWindowMenu(windowMenu);
    // The first fill is asked for directly and needs no events; it brings the read count to 1.
    controller.rebuild();
    EXPECT_EQ(describe(tray.menu())[0], "(Ready)");

    headline.set("Model failed to load");
    modelFailed.set(true);
    // Nothing changes until the queue's turn.
    EXPECT_EQ(describe(tray.menu())[0], "(Ready)");
    // Two values changed, yet the count goes from 1 to 2: both changes share one rebuild.
    ASSERT_TRUE(testing::processEventsUntil([&] { return reads == 2; }));
    EXPECT_EQ(describe(tray.menu()),
              (std::vector<std::string>{"(Model failed to load)", "---",
                                        "[Retry Loading the Speech Model]", "[Open Talvoro…]",
                                        "---", "[Quit Talvoro]"}));
    EXPECT_EQ(describe(windowMenu),
              (std::vector<std::string>{"(Model failed to load)", "---",
                                        "[Retry Loading the Speech Model]",
                                        "[Open Talvoro…|Ctrl+,]", "---", "[Quit Talvoro|Ctrl+Q]"}))
        << "the window takes the shortcuts' keys";
    EXPECT_EQ(tray.symbol(), "exclamationmark.triangle");

    modelFailed.set(false);
    ASSERT_TRUE(testing::processEventsUntil([&] { return reads == 3; }));
    // The headline was not reset and still says that the model failed, so the search is for the
    // text of the retry button alone.
    for (const auto& line : describe(tray.menu())) {
        EXPECT_EQ(line.find("Retry Loading"), std::string::npos);
    }
}

}  // namespace
}  // namespace talvoro::app
