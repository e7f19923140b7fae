/*
 * Drives a run loop whose timers follow a hand-moved clock. A case queues blocks or timers,
 * advances the clock if timers matter, then calls drain(), which wakes the loop and lets the due
 * work finish on the loop's own thread. What ran is reported through a locked trace or plain
 * variables that the test reads once drain() or sync() has returned. The cases cover wake-ups,
 * repetition, invalidation, the two running modes and destruction.
 */
#include "Platform/Concurrency/RunLoop.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Time/ManualClock.h"

using platform::concurrency::RunLoop;
using platform::concurrency::RunLoopMode;
using platform::concurrency::RunLoopTimer;
using platform::time::ManualClock;
using namespace std::chrono_literals;

namespace {

// What ran on the loop, in order, readable from the test's thread.
class Trace {
  public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so a caller can compare it while the loop thread goes on
    // adding.
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// The loops are locals of the test bodies, so they are gone before the clock and the trace that
// their blocks write to.
class RunLoopTest : public ::testing::Test {
  protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Trace trace;
};

TEST_F(RunLoopTest, PerformedBlocksWaitForAWakeAndThenRunOnTheLoopThreadInOrder) {
    RunLoop loop("Talvoro hotkey", clock);
    std::promise<std::string> threadName;
    loop.perform(RunLoopMode::defaultMode, [&] {
        // Linux allows thread names of 15 characters and a terminator; the 14 characters expected
        // here fit.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName.set_value(name);
        trace.add(loop.isCurrent() ? "a on loop" : "a elsewhere");
    });
    loop.perform(RunLoopMode::common, [&] { trace.add("b"); });
    // drain() wakes the loop; a loop that is never woken leaves its blocks alone (next case).
    ASSERT_TRUE(loop.drain());
    EXPECT_EQ(trace.entries(), (std::vector<std::string>{"a on loop", "b"}));
    EXPECT_EQ(threadName.get_future().get(), "Talvoro hotkey");
    EXPECT_FALSE(loop.isCurrent());
}

TEST_F(RunLoopTest, ABlockWithoutAWakeRunsAtTheNextTimerFiring) {
    RunLoop loop("loop", clock);
    auto timer =
        loop.addTimer(RunLoopMode::defaultMode, 1s, std::nullopt, [&] { trace.add("timer"); });
    // Drained before the block is queued, so that activity left over from adding the timer cannot
    // carry the block along.
    ASSERT_TRUE(loop.drain());
    loop.perform(RunLoopMode::defaultMode, [&] { trace.add("block"); });
    // Not woken: the block waits even though the queue is idle.
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_TRUE(trace.entries().empty());
    // Reaches the timer's due time. The firing wakes the loop, which runs the waiting block ahead
    // of the timer's handler.
    clock->advance(1s);
    ASSERT_TRUE(loop.drain());
    EXPECT_EQ(trace.entries(), (std::vector<std::string>{"block", "timer"}));
}

TEST_F(RunLoopTest, RepeatingTimersFireOnTheClockAndStopWhenInvalidated) {
    RunLoop loop("loop", clock);
    int firings = 0;
    RunLoopTimer timer = loop.addTimer(RunLoopMode::common, 50ms, 50ms, [&] { ++firings; });
    // One millisecond short of the first firing.
    clock->advance(49ms);
    ASSERT_TRUE(loop.drain());
    EXPECT_EQ(firings, 0);
    // The clock reads 99, 149, 199 and 249 ms, so each step makes one more firing due. Draining
    // inside the loop matters, because an overdue timer fires once however many periods it has
    // missed.
    for (int step = 0; step < 4; ++step) {
        clock->advance(50ms);
        ASSERT_TRUE(loop.drain());
    }
    EXPECT_EQ(firings, 4);
    // Invalidated on the loop thread, so this cannot overlap a run of the handler.
    loop.sync([&] { timer.invalidate(); });
    EXPECT_FALSE(timer.isValid());
    clock->advance(1s);
    ASSERT_TRUE(loop.drain());
    EXPECT_EQ(firings, 4);
}

TEST_F(RunLoopTest, ATimerMayInvalidateItselfFromItsHandler) {
    RunLoop loop("loop", clock);
    int firings = 0;
    RunLoopTimer timer;
    // The handle is stored on the loop thread, where the handler later uses it, so a firing cannot
    // meet a half-assigned timer.
    loop.sync([&] {
        timer = loop.addTimer(RunLoopMode::defaultMode, 1s, 1s, [&] {
            if (++firings == 2) {
                timer.invalidate();
            }
        });
    });
    // Five periods pass, but only the firings at 1 s and 2 s count, as the second one invalidates
    // the timer.
    for (int step = 0; step < 5; ++step) {
        clock->advance(1s);
        ASSERT_TRUE(loop.drain());
    }
    EXPECT_EQ(firings, 2);
}

TEST_F(RunLoopTest, DefaultModeWorkWaitsWhileTheLoopTracksAndCommonWorkDoesNot) {
    RunLoop loop("loop", clock);
    auto defaultTimer =
        loop.addTimer(RunLoopMode::defaultMode, 1s, 1s, [&] { trace.add("default timer"); });
    auto commonTimer =
        loop.addTimer(RunLoopMode::common, 1s, 1s, [&] { trace.add("common timer"); });
    loop.setRunningMode(RunLoopMode::eventTracking);
    EXPECT_EQ(loop.runningMode(), RunLoopMode::eventTracking);
    loop.perform(RunLoopMode::defaultMode, [&] { trace.add("default block"); });
    loop.perform(RunLoopMode::common, [&] { trace.add("common block"); });
    ASSERT_TRUE(loop.drain());
    clock->advance(1s);
    ASSERT_TRUE(loop.drain());
    clock->advance(1s);
    ASSERT_TRUE(loop.drain());
    EXPECT_EQ(trace.entries(),
              (std::vector<std::string>{"common block", "common timer", "common timer"}));
    // Back in the default mode, the waiting block runs and the overdue timer fires once.
    loop.setRunningMode(RunLoopMode::defaultMode);
    ASSERT_TRUE(loop.drain());
    EXPECT_EQ(trace.entries(),
              (std::vector<std::string>{"common block", "common timer", "common timer",
                                        "default block", "default timer"}));
    // Common marks work that runs in either mode; it is not a mode the loop itself can be in.
    EXPECT_THROW(loop.setRunningMode(RunLoopMode::common), std::invalid_argument);
}

TEST_F(RunLoopTest, DestroyingTheLoopDropsWhatIsPending) {
    auto loop = std::make_unique<RunLoop>("loop", clock);
    bool ran = false;
    auto timer = loop->addTimer(RunLoopMode::defaultMode, 1s, std::nullopt, [&] { ran = true; });
    // Nothing wakes the loop after this, so the block is still pending when the loop is destroyed.
    loop->perform(RunLoopMode::defaultMode, [&] { ran = true; });
    loop.reset();
    // The handle has outlived its loop, and invalidating it must still be harmless.
    timer.invalidate();
    clock->advance(2s);
    EXPECT_FALSE(ran);
}

}  // namespace
