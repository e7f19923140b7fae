#include "TalvoroApp/QtHUDDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <memory>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Time/ManualClock.h"
#include "Platform/Time/ReferenceDate.h"
#include "Talvoro/HUDController.h"
#include "TalvoroApp/HUDPainter.h"
#include "TalvoroAppTests/QtTestApplication.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/XvfbRig.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;

// Whether any pixel of the image is not fully transparent.
bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

class QtHUDDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::testApplication(); }

    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue queue{clock};
    QtHUDDisplay display{clock};
};

TEST_F(QtHUDDisplayTest, ThePanelFloatsWithoutFocusOrMouseAndOffTheTaskbar) {
    HUDModel model;
    auto panel = display.makePanel(model, HUDController::kPanelSize);
    QWidget* window = hudPanelWindow(*panel);
    ASSERT_NE(window, nullptr);
    const Qt::WindowFlags flags = window->windowFlags();
    for (const Qt::WindowType flag :
         {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
          Qt::WindowTransparentForInput, Qt::X11BypassWindowManagerHint}) {
        EXPECT_TRUE(flags.testFlag(flag)) << "missing window flag " << flag;
    }
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window->focusPolicy(), Qt::NoFocus);
    // It starts hidden, at the panel's size.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(360, 64));
}

// On a real X server (Qt's offscreen platform activates every window it shows, whatever its
// flags): the panel appears while a text field has the keyboard, and the field keeps it.
TEST(QtHUDDisplayX11Test, ShowingThePanelLeavesTheKeyboardWhereItWas) {
    testsupport::XvfbRig xvfb;
    if (!xvfb.running()) {
        GTEST_SKIP() << "no virtual display: " << xvfb.reason();
    }
    // A desktop session has its bus; without one Qt's desktop integration tries to start one.
    testsupport::PrivateBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "no private session bus: " << bus.failure();
    }
    const testsupport::ScopedEnvironmentVariable display("DISPLAY", xvfb.name());
    testing::testApplication("xcb");
    auto clock = std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue queue(clock);
    QtHUDDisplay hudDisplay(clock);

    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return QApplication::activeWindow() == &field && field.hasFocus(); }));

    HUDController controller(hudDisplay, queue);
    controller.showListening(false);
    QWidget* window = hudPanelWindow(*controller.panel());
    ASSERT_TRUE(testing::processEventsUntil([&] { return window->isVisible(); }));
    // A round trip to the server, so that an activation would have come back by now.
    field.setText("typed");
    ASSERT_TRUE(testing::processEventsUntil([&] { return field.text() == "typed"; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &field);
    EXPECT_TRUE(field.hasFocus());

    controller.hide();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(QtHUDDisplayTest, ThePanelSitsAboveTheBottomOfTheScreenUnderThePointer) {
    const auto screens = display.screens();
    ASSERT_FALSE(screens.empty());
    QCursor::setPos(QPoint(10, 10));
    HUDController controller(display, queue);
    controller.show(HUDModel::Phase::transcribing());
    QWidget* window = hudPanelWindow(*controller.panel());
    const HUDRect visible = screens.front().visibleFrame;
    EXPECT_EQ(window->pos(), QPoint(static_cast<int>(visible.midX() - 180),
                                    static_cast<int>(visible.maxY() - 24 - 64)));
}

TEST_F(QtHUDDisplayTest, TheGrabOfEachPhaseIsDrawnAtThePanelsSize) {
    const testsupport::TemporaryDirectory folder;
    HUDController controller(display, queue);
    struct Shown {
        const char* name;
        std::function<void()> show;
    };
    const Shown phases[] = {
        {"listening", [&] { controller.showListening(false); }},
        {"hands-free", [&] { controller.showListening(true); }},
        {"transcribing", [&] { controller.show(HUDModel::Phase::transcribing()); }},
        {"notice", [&] { controller.show(HUDModel::Phase::notice("Microphone not available")); }},
    };
    for (const auto& phase : phases) {
        phase.show();
        // The pill has come in by now.
        clock->advance(1s);
        QWidget* window = hudPanelWindow(*controller.panel());
        const QImage image = window->grab().toImage();
        const auto file = folder / (std::string("hud-") + phase.name + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG")) << phase.name;
        const QImage saved(QString::fromStdString(file.string()));
        EXPECT_EQ(saved.size(), QSize(360, 64)) << phase.name;
        EXPECT_TRUE(hasInk(saved)) << phase.name;
        // The pill is near-black in the middle of its lower half; the top corner stays clear.
        const QColor pill = saved.pixelColor(140, 40);
        EXPECT_GT(pill.alpha(), 200) << phase.name;
        EXPECT_EQ(saved.pixelColor(2, 2).alpha(), 0) << phase.name;
    }
    controller.hide();
    EXPECT_FALSE(hasInk(hudPanelWindow(*controller.panel())->grab().toImage()));
}

// The pill comes in over a quarter of a second: faint and small at first, whole after.
TEST_F(QtHUDDisplayTest, ThePillComesInWhenThePanelAppears) {
    HUDController controller(display, queue);
    controller.show(HUDModel::Phase::transcribing());
    QWidget* window = hudPanelWindow(*controller.panel());
    // The pill's middle, left of the dots.
    const auto alphaInPill = [&] { return window->grab().toImage().pixelColor(150, 40).alpha(); };
    EXPECT_EQ(alphaInPill(), 0);
    clock->advance(30ms);
    const int early = alphaInPill();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 150);
    clock->advance(300ms);
    EXPECT_GT(alphaInPill(), 200);

    // Shown again from hidden, it comes in again; while it stays shown it does not.
    controller.hide();
    controller.show(HUDModel::Phase::transcribing());
    EXPECT_EQ(alphaInPill(), 0);
    clock->advance(1s);
    controller.showListening(false);
    EXPECT_GT(alphaInPill(), 200);
}

TEST(HUDAppearanceTest, RisesFromNothingToWholeWithoutOvershoot) {
    EXPECT_EQ(hudAppearance(-1), 0);
    EXPECT_EQ(hudAppearance(0), 0);
    double previous = 0;
    for (double elapsed = 0.01; elapsed < 0.3; elapsed += 0.01) {
        const double value = hudAppearance(elapsed);
        EXPECT_GE(value, previous);
        EXPECT_LE(value, 1);
        previous = value;
    }
    EXPECT_EQ(hudAppearance(0.22), 1);
    EXPECT_GT(hudAppearance(0.11), 0.8);
}

// While shown, the panel draws a frame after frame by itself: the waveform's drawn level
// follows the frames' times on the clock.
TEST_F(QtHUDDisplayTest, TheWaveformIsRedrawnEveryFrameWhileShown) {
    HUDController controller(display, queue);
    controller.showListening(false);
    controller.model().target = 1;
    const double start = platform::time::secondsSinceReferenceDate(clock->now());
    ASSERT_TRUE(testing::processEventsUntil([&] { return controller.model().lastFrame == start; }));
    clock->advance(50ms);
    ASSERT_TRUE(
        testing::processEventsUntil([&] { return controller.model().lastFrame == start + 0.05; }));
    EXPECT_GT(controller.model().smoothed, 0);

    // Hidden, it draws no more.
    controller.hide();
    const double last = controller.model().lastFrame;
    clock->advance(50ms);
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(controller.model().lastFrame, last);
}

// Two screens side by side, the second with a panel along its bottom: the panel goes to the
// screen that holds the pointer each time it appears from hidden.
TEST(QtHUDDisplayScreensTest, ThePanelFollowsThePointerToEachOfTwoScreens) {
    const testsupport::TemporaryDirectory folder;
    const auto config = folder.write("screens.json", R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96,
         "logicalBaseDpi": 96, "dpr": 1},
        {"name": "right", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96,
         "logicalBaseDpi": 96, "dpr": 1}]})");
    testing::testApplication("offscreen:configfile=" + config.string());
    if (QGuiApplication::screens().size() < 2) {
        GTEST_SKIP() << "this Qt's offscreen platform makes one screen only";
    }
    auto clock = std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue queue(clock);
    QtHUDDisplay display(clock);
    const auto screens = display.screens();
    ASSERT_EQ(screens.size(), 2u);
    HUDController controller(display, queue);

    QCursor::setPos(QPoint(1500, 300));
    ASSERT_EQ(display.mouseLocation(), (HUDPoint{1500, 300}));
    controller.show(HUDModel::Phase::transcribing());
    QWidget* window = hudPanelWindow(*controller.panel());
    const HUDRect right = screens[1].visibleFrame;
    EXPECT_EQ(window->geometry(), QRect(static_cast<int>(right.midX() - 180),
                                        static_cast<int>(right.maxY() - 88), 360, 64));
    // While it stays visible it does not follow the pointer.
    QCursor::setPos(QPoint(100, 100));
    controller.showListening(false);
    EXPECT_EQ(window->pos().x(), static_cast<int>(right.midX() - 180));

    controller.hide();
    controller.showListening(false);
    const HUDRect left = screens[0].visibleFrame;
    EXPECT_EQ(window->geometry(), QRect(static_cast<int>(left.midX() - 180),
                                        static_cast<int>(left.maxY() - 88), 360, 64));
}

}  // namespace
}  // namespace talvoro::app
