#include "TalvoroApp/QtHUDDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Workspace/Compositing.h"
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
// The panel on a display of the test's own (no compositor runs there), in a session with its
// bus: without one Qt's desktop integration tries to start one.
class QtHUDDisplayX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!xvfb.running()) {
            GTEST_SKIP() << "no virtual display: " << xvfb.reason();
        }
        if (!bus.start()) {
            GTEST_SKIP() << "no private session bus: " << bus.failure();
        }
        display.emplace("DISPLAY", xvfb.name());
        testing::testApplication("xcb");
    }

    testsupport::XvfbRig xvfb;
    testsupport::PrivateBus bus;
    std::optional<testsupport::ScopedEnvironmentVariable> display;
    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue queue{clock};
    QtHUDDisplay hudDisplay{clock};
};

TEST_F(QtHUDDisplayX11Test, ShowingThePanelLeavesTheKeyboardWhereItWas) {
    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return QApplication::activeWindow() == &field && field.hasFocus(); }));

    HUDController controller(hudDisplay, queue);
    controller.showListening(false);
    QWidget* window = hudPanelWindow(*controller.panel());
    // Shown is not yet mapped: the server has mapped the panel, and Qt handled what came of
    // it, once the panel is exposed; an activation that the showing asked for has come back
    // by then.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return window->isVisible() && window->windowHandle() != nullptr &&
               window->windowHandle()->isExposed();
    }));
    field.setText("typed");
    ASSERT_TRUE(testing::processEventsUntil([&] { return field.text() == "typed"; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &field);
    EXPECT_TRUE(field.hasFocus());

    controller.hide();
    EXPECT_FALSE(window->isVisible());
}

// Every notice the controller shows, the longest ones among them.
const char* const kNotices[] = {
    "Allow microphone access for Talvoro, then try again.",
    "Talvoro needs microphone access. Open the Talvoro window to fix it.",
    "The speech model failed to load. Open Talvoro to retry.",
    "Talvoro is still getting the speech model ready.",
    "Stopped: the key was held for 15 minutes.",
    "Cancelled. \"Transcribe Cancelled Dictation\" in the Talvoro window brings it back.",
    "Didn't hear anything. Check the microphone.",
    "The microphone was still starting. Try again.",
    "Transcription failed. Use \"Retry Last Dictation\" in the Talvoro window.",
    "Didn't catch that.",
    "Talvoro needs Accessibility permission to paste. The text is on the clipboard.",
    "A password field has focus, so the text is on the clipboard instead.",
    "The microphone changed mid-dictation, so the end may be missing.",
    "Learned Kubernetes (cube a netties), Nadia (nadir), Oksana (ox anna). Undo in the Talvoro "
    "window.",
};

// What the screen shows of the panel, on a backdrop of one colour: the pill must be all there
// is (no black left around it), and each row of the text must lie inside it with room to
// spare above and below.
struct PanelShot {
    explicit PanelShot(const QImage& shot) : image(shot) {}

    static constexpr QRgb kBackdrop = 0xff2878c8;
    bool isBackdrop(int x, int y) const {
        const QColor pixel = image.pixelColor(x, y);
        const QColor backdrop = QColor::fromRgb(kBackdrop);
        return std::abs(pixel.red() - backdrop.red()) < 24 &&
               std::abs(pixel.green() - backdrop.green()) < 24 &&
               std::abs(pixel.blue() - backdrop.blue()) < 24;
    }
    bool isText(int x, int y) const { return qGray(image.pixel(x, y)) > 170; }

    // Rows holding something other than the backdrop, first and last; none when empty.
    std::optional<std::pair<int, int>> pillRows() const {
        std::optional<std::pair<int, int>> rows;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!isBackdrop(x, y)) {
                    rows = rows ? std::make_pair(rows->first, y) : std::make_pair(y, y);
                    break;
                }
            }
        }
        return rows;
    }

    QImage image;
};

TEST_F(QtHUDDisplayX11Test, EveryNoticeSitsInsideItsPillWithoutACompositor) {
    ASSERT_FALSE(platform::workspace::compositingManagerRuns(xvfb.name()));

    QWidget backdrop(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(PanelShot::kBackdrop));
    backdrop.setPalette(palette);
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    ASSERT_TRUE(testing::processEventsUntil([&] { return backdrop.isVisible(); }));

    HUDController controller(hudDisplay, queue);
    for (const char* notice : kNotices) {
        SCOPED_TRACE(notice);
        controller.notice(notice, 60);
        QWidget* window = hudPanelWindow(*controller.panel());
        const auto shoot = [&] {
            return PanelShot(
                QGuiApplication::primaryScreen()
                    ->grabWindow(0, window->x(), window->y(), window->width(), window->height())
                    .toImage());
        };
        // Whether every text pixel has pill on both sides of it along its row.
        const auto textInsidePill = [](const PanelShot& shot) {
            for (int y = 0; y < shot.image.height(); ++y) {
                for (int x = 0; x < shot.image.width(); ++x) {
                    if (!shot.isText(x, y)) {
                        continue;
                    }
                    bool pillLeft = false;
                    bool pillRight = false;
                    for (int left = 0; left < x; ++left) {
                        pillLeft = pillLeft || !shot.isBackdrop(left, y);
                    }
                    for (int right = x + 1; right < shot.image.width(); ++right) {
                        pillRight = pillRight || !shot.isBackdrop(right, y);
                    }
                    if (!pillLeft || !pillRight) {
                        return false;
                    }
                }
            }
            return true;
        };
        // Shown once its pill is on the screen with its text, and the screen has stopped
        // changing (a panel that grows for a longer notice is redrawn after its move; on a
        // busy machine the server may show the grown window before its new drawing, so a
        // still screen whose text overflows is waited out too, and a panel that never fits
        // its text fails the wait).
        std::optional<PanelShot> shot;
        int unchanged = 0;
        ASSERT_TRUE(testing::processEventsUntil([&] {
            PanelShot next = shoot();
            unchanged = shot && shot->image == next.image ? unchanged + 1 : 0;
            shot = std::move(next);
            const auto rows = shot->pillRows();
            if (!rows || unchanged < 5 || !textInsidePill(*shot)) {
                return false;
            }
            for (int y = rows->first; y <= rows->second; ++y) {
                for (int x = 0; x < shot->image.width(); ++x) {
                    if (shot->isText(x, y)) {
                        return true;
                    }
                }
            }
            return false;
        })) << "the notice never sat inside its pill on a still screen";
        const QImage& image = shot->image;
        const int w = image.width();
        const int h = image.height();
        for (const QPoint corner :
             {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)}) {
            EXPECT_TRUE(shot->isBackdrop(corner.x(), corner.y()))
                << "black left at " << corner.x() << "," << corner.y();
        }
        const auto rows = shot->pillRows();
        ASSERT_TRUE(rows);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!shot->isText(x, y)) {
                    continue;
                }
                EXPECT_GE(y, rows->first + 3) << "text at the pill's top edge, row " << y;
                EXPECT_LE(y, rows->second - 3) << "text at the pill's bottom edge, row " << y;
                if (HasFailure()) {
                    return;
                }
            }
        }
    }
    controller.hide();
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
