#include "TalvoroApp/QtMainLoop.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QMenu>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "TalvoroAppTests/QtTestApplication.h"

namespace talvoro::app {
namespace {

using platform::concurrency::MainQueue;
using platform::concurrency::RunLoopMode;
using testing::processEventsUntil;
using namespace std::chrono_literals;

class QtMainLoopTest : public ::testing::Test {
  protected:
    QtMainLoopTest() { testing::testApplication(); }

    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    MainQueue queue{clock};
};

TEST_F(QtMainLoopTest, PostedWorkRunsOnQtsThreadInOrder) {
    QtMainLoop loop(queue);
    std::vector<int> ran;
    const auto qtThread = std::this_thread::get_id();
    bool onQtThread = true;
    for (int index = 0; index < 3; ++index) {
        queue.async([&, index] {
            onQtThread = onQtThread && std::this_thread::get_id() == qtThread && queue.isCurrent();
            ran.push_back(index);
            // Work posted by work runs in a later turn.
            if (index == 2) {
                queue.async([&] { ran.push_back(3); });
            }
        });
    }
    ASSERT_TRUE(processEventsUntil([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(onQtThread);
}

TEST_F(QtMainLoopTest, WorkPostedFromAnotherThreadWakesTheLoop) {
    QtMainLoop loop(queue);
    bool ran = false;
    std::thread([&] { queue.async([&] { ran = true; }); }).join();
    EXPECT_TRUE(processEventsUntil([&] { return ran; }));
}

TEST_F(QtMainLoopTest, TimersFallDueOnTheQueuesClock) {
    QtMainLoop loop(queue);
    int firings = 0;
    bool delayed = false;
    auto timer = queue.schedule(1s, 1s, [&] { ++firings; });
    queue.asyncAfter(500ms, [&] { delayed = true; });
    // Nothing falls due before the clock moves.
    QCoreApplication::processEvents();
    EXPECT_EQ(firings, 0);
    EXPECT_FALSE(delayed);

    clock->advance(500ms);
    ASSERT_TRUE(processEventsUntil([&] { return delayed; }));
    EXPECT_EQ(firings, 0);
    clock->advance(500ms);
    ASSERT_TRUE(processEventsUntil([&] { return firings == 1; }));
    clock->advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return firings == 2; }));
}

// The queue runs in its tracking mode while a menu is open: a default-mode timer waits for the
// menu to close and then fires once; a common-mode one fires while it is open.
TEST_F(QtMainLoopTest, AnOpenMenuHoldsDefaultModeTimersButNotCommonOnes) {
    QtMainLoop loop(queue);
    QMenu menu;
    menu.addAction("Item");
    loop.track(menu);

    int defaultFirings = 0;
    int commonFirings = 0;
    auto defaultTimer = queue.schedule(RunLoopMode::defaultMode, 1s, 1s, [&] { ++defaultFirings; });
    auto commonTimer = queue.schedule(RunLoopMode::common, 1s, 1s, [&] { ++commonFirings; });

    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(processEventsUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(queue.runningMode(), RunLoopMode::eventTracking);

    clock->advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return commonFirings == 1; }));
    clock->advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return commonFirings == 2; }));
    // Both timers' firings reached the loop together; the default-mode ones wait.
    queue.async([] {});
    bool settled = false;
    queue.async([&] { settled = true; });
    ASSERT_TRUE(processEventsUntil([&] { return settled; }));
    EXPECT_EQ(defaultFirings, 0);

    menu.hide();
    EXPECT_EQ(queue.runningMode(), RunLoopMode::defaultMode);
    // Fires once for the time it missed, then keeps its rhythm.
    ASSERT_TRUE(processEventsUntil([&] { return defaultFirings == 1; }));
    clock->advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return defaultFirings == 2 && commonFirings == 3; }));
}

TEST_F(QtMainLoopTest, AMenuDestroyedWhileOpenLeavesTrackingMode) {
    QtMainLoop loop(queue);
    auto menu = std::make_unique<QMenu>();
    menu->addAction("Item");
    loop.track(*menu);
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(processEventsUntil([&] { return menu->isVisible(); }));
    menu.reset();
    EXPECT_EQ(queue.runningMode(), RunLoopMode::defaultMode);
}

// Work that opens a modal dialog runs a nested event loop until the dialog closes; the queue's
// later work must still run meanwhile (here, the work that closes it).
TEST_F(QtMainLoopTest, WorkRunsInsideANestedEventLoopOfEarlierWork) {
    QtMainLoop loop(queue);
    bool closed = false;
    bool finished = false;
    queue.async([&] {
        QEventLoop modal;
        queue.async([&] {
            closed = true;
            modal.quit();
        });
        modal.exec();
        finished = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return finished; }));
    EXPECT_TRUE(closed);
}

// What work throws ends the application with a failure, as it would end the queue's own loop,
// instead of unwinding through Qt.
TEST_F(QtMainLoopTest, WorkThatThrowsEndsTheApplicationWithAFailure) {
    QtMainLoop loop(queue);
    platform::log::ScopedLogCapture capture;
    queue.async([] { throw std::runtime_error("broken"); });
    EXPECT_EQ(QCoreApplication::exec(), 1);
    ASSERT_EQ(capture.messages("app").size(), 1u);
    EXPECT_NE(capture.messages("app")[0].find("broken"), std::string::npos);
}

TEST_F(QtMainLoopTest, TheBridgeEndsWhileWorkIsStillPosted) {
    bool ran = false;
    {
        QtMainLoop loop(queue);
        queue.async([&] { ran = true; });
    }
    // Whatever was not run stays with the queue, for whoever runs it next.
    queue.runUntilIdle();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace talvoro::app
