/*
 * Drives a timer queue by a hand-moved clock, so that timers fire in virtual time without real
 * delays. The queue's thread sleeps on that clock until a deadline; a test advances the clock and
 * then waits for the handlers to finish before it reads what they wrote. That wait is for the
 * queue to sleep again, for drain(), or for a marker timer of zero delay whose handler fulfils a
 * promise.
 */
#include "Platform/Time/TimerQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Time/ManualClock.h"

using namespace std::chrono_literals;
using platform::time::Clock;
using platform::time::ManualClock;
using platform::time::Timer;
using platform::time::TimerQueue;

namespace {

// Records the virtual times at which a handler ran.
class FiringLog {
  public:
    // Keeps only a reference, so the clock must outlive the log and its handlers.
    explicit FiringLog(const ManualClock& clock) : clock_(clock) {}

    // The handler points back to this log, which must stay alive as long as a timer can call it.
    // It runs on the queue's thread while the test reads times() on its own, hence the lock on
    // both sides.
    std::function<void()> handler() {
        return [this] {
            std::lock_guard lock(mutex_);
            times_.push_back(clock_.now() - ManualClock::kDefaultStart);
        };
    }
    std::vector<Clock::Duration> times() const {
        std::lock_guard lock(mutex_);
        return times_;
    }

  private:
    const ManualClock& clock_;
    mutable std::mutex mutex_;
    std::vector<Clock::Duration> times_;
};

class TimerQueueTest : public testing::Test {
  protected:
    // Moves virtual time on and waits until the queue has run what fell due and sleeps
    // again, so that nothing is left in flight.
    void advanceAndSettle(Clock::Duration duration) {
        // Advancing takes due sleepers off the clock's list, so a sleeper seen afterwards is
        // either one not yet due or the queue's next sleep, begun after the due handlers. This
        // needs a timer that is still pending: with none left the queue does not sleep on the
        // clock, and the wait would end in failure.
        clock->advance(duration);
        ASSERT_TRUE(clock->waitForSleepers(1));
    }

    // The clock must stay declared first, as the queue and the log both take it in their
    // initialisers.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TimerQueue queue{"test.watchdog", clock};
    FiringLog log{*clock};
};

TEST_F(TimerQueueTest, ARepeatingTimerFiresEveryIntervalOfVirtualTime) {
    // The first argument is the delay until the first firing and the second the interval after
    // that; std::nullopt in its place makes a one-shot timer.
    Timer timer = queue.schedule(120s, 120s, log.handler());
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_TRUE(log.times().empty());

    advanceAndSettle(119s);
    EXPECT_TRUE(log.times().empty());
    advanceAndSettle(1s);
    advanceAndSettle(120s);
    EXPECT_EQ(log.times(), (std::vector<Clock::Duration>{120s, 240s}));
}

TEST_F(TimerQueueTest, ATimerThatFallsBehindFiresOnceAndKeepsItsRhythm) {
    Timer timer = queue.schedule(10s, 10s, log.handler());
    ASSERT_TRUE(clock->waitForSleepers(1));
    // The jump passes the deadlines at 10, 20 and 30 s. They collapse into one firing, logged at
    // 35 s because that is when the handler runs, and the next deadline stays on the original grid
    // at 40 s instead of moving to 45 s.
    advanceAndSettle(35s);
    EXPECT_EQ(log.times(), std::vector<Clock::Duration>{35s});
    EXPECT_EQ(clock->pendingDeadlines(), std::vector{ManualClock::kDefaultStart + 40s});
}

TEST_F(TimerQueueTest, TimersFireInDeadlineOrderAndOneShotsOnlyOnce) {
    std::vector<int> order;
    std::mutex mutex;
    auto note = [&](int which) {
        return [&, which] {
            std::lock_guard lock(mutex);
            order.push_back(which);
        };
    };
    // Scheduled as 3, 1, 2, so that firing in the order of insertion would show.
    Timer late = queue.schedule(3s, std::nullopt, note(3));
    Timer early = queue.schedule(1s, std::nullopt, note(1));
    Timer middle = queue.schedule(2s, std::nullopt, note(2));
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(5s);
    std::promise<void> drained;
    // No timer remains for the queue to sleep on, so advanceAndSettle() cannot be used. The marker
    // is due at 5 s, behind the deadlines at 1, 2 and 3 s, so the other three handlers are done
    // when it runs.
    Timer marker = queue.schedule(0s, std::nullopt, [&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clock->pendingSleeperCount(), 0u);  // nothing left to wait for
}

TEST_F(TimerQueueTest, ACancelledTimerNeverFiresAgain) {
    Timer timer = queue.schedule(5s, 5s, log.handler());
    ASSERT_TRUE(clock->waitForSleepers(1));
    advanceAndSettle(5s);
    timer.cancel();
    EXPECT_FALSE(timer.isScheduled());
    // This passes what would have been the firings at 10, 15, 20 and 25 s; the marker behind them
    // shows that none took place.
    clock->advance(20s);
    std::promise<void> drained;
    Timer marker = queue.schedule(0s, std::nullopt, [&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_EQ(log.times(), std::vector<Clock::Duration>{5s});
}

TEST_F(TimerQueueTest, AHandlerMayCancelItsOwnTimerAndDroppingAHandleCancels) {
    std::promise<void> fired;
    Timer selfCancelling;
    // The handler captures the handle by reference because it is assigned only when schedule()
    // returns. The clock does not move before that, so the handler finds the finished handle.
    selfCancelling = queue.schedule(1s, 1s, [&] {
        selfCancelling.cancel();
        fired.set_value();
    });
    { Timer dropped = queue.schedule(1s, 1s, log.handler()); }
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    fired.get_future().wait();
    // If cancelling from inside the handler had no effect, the handler would run again here and
    // its second set_value() on the same promise would throw.
    clock->advance(10s);
    std::promise<void> drained;
    Timer marker = queue.schedule(0s, std::nullopt, [&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_TRUE(log.times().empty());
}

TEST_F(TimerQueueTest, PostedWorkRunsInOrderOnTheQueuesOwnThread) {
    std::vector<int> order;
    std::vector<bool> onQueue;
    for (int index = 0; index < 50; ++index) {
        // The two vectors need no lock: only the queue's thread writes them, and the test reads
        // them after drain().
        queue.async([&, index] {
            order.push_back(index);
            onQueue.push_back(queue.isCurrent());
        });
    }
    ASSERT_TRUE(queue.drain());
    ASSERT_EQ(order.size(), 50u);
    for (int index = 0; index < 50; ++index) {
        EXPECT_EQ(order[static_cast<std::size_t>(index)], index);
    }
    EXPECT_EQ(onQueue, std::vector<bool>(50, true));
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(queue.label(), "test.watchdog");
}

TEST_F(TimerQueueTest, SyncWorkReturnsItsValueOrItsFailureAndRunsInlineOnTheQueue) {
    // The result is 42 only if the work ran on the queue; an exception thrown there is carried
    // back to the caller in the same way.
    EXPECT_EQ(queue.sync([&] { return queue.isCurrent() ? 42 : 0; }), 42);
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("refused"); }),
                 std::runtime_error);
    // Nested sync work from the queue itself would wait on itself; it runs at once instead.
    std::vector<int> order;
    queue.sync([&] {
        // The outer work still occupies the queue, so this item has to wait while the nested sync
        // runs at once. That is why 1 comes before 2 although it is submitted later.
        queue.async([&] { order.push_back(2); });
        queue.sync([&] { order.push_back(1); });
    });
    ASSERT_TRUE(queue.drain());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(TimerQueueTest, DrainWaitsForWhatTheClockMadeDueAndWhatItsHandlersPost) {
    std::vector<std::string> ran;
    Timer delayed = queue.schedule(1s, std::nullopt, [&] {
        ran.push_back("delayed");
        queue.async([&] { ran.push_back("posted by the delayed work"); });
    });
    Timer watchdog = queue.schedule(5s, 5s, [&] { ran.push_back("watchdog"); });
    ASSERT_TRUE(queue.drain());
    EXPECT_TRUE(ran.empty()) << "nothing is due before the clock moves";

    clock->advance(1s);
    ASSERT_TRUE(queue.drain());
    EXPECT_EQ(ran, (std::vector<std::string>{"delayed", "posted by the delayed work"}));

    // Moving from 1 s to 10 s passes the watchdog's deadlines at 5 s and 10 s but adds one entry.
    // Its next deadline is 15 s, which the last advance reaches.
    clock->advance(9s);
    ASSERT_TRUE(queue.drain());
    EXPECT_EQ(ran.back(), "watchdog");
    EXPECT_EQ(ran.size(), 3u) << "a repeating timer that fell behind fires once";
    clock->advance(5s);
    ASSERT_TRUE(queue.drain());
    EXPECT_EQ(ran.size(), 4u);
}

TEST_F(TimerQueueTest, CancelledDelayedWorkNeverRunsAndANewOneTakesItsPlace) {
    // The shape of a debounced re-arm: each change cancels the pending work and schedules it
    // again, so only the last one runs, a delay after the last change.
    int runs = 0;
    Timer pending;
    for (int change = 0; change < 3; ++change) {
        // Cancelling and scheduling within one piece of queue work keeps the old timer from firing
        // between the two steps.
        queue.sync([&] {
            pending.cancel();
            pending = queue.schedule(1s, std::nullopt, [&] { ++runs; });
        });
        // The changes come at 0, 0.5 and 1 s and move the deadline to 1, 1.5 and 2 s. The loop
        // leaves the clock at 1.5 s, so nothing has run yet, and the next 500 ms reach the
        // deadline.
        clock->advance(500ms);
        ASSERT_TRUE(queue.drain());
    }
    EXPECT_EQ(runs, 0);
    clock->advance(500ms);
    ASSERT_TRUE(queue.drain());
    EXPECT_EQ(runs, 1);
    clock->advance(10s);
    ASSERT_TRUE(queue.drain());
    EXPECT_EQ(runs, 1);
}

TEST(TimerQueueLifetimeTest, DestroyingAQueueWithPendingTimersReturns) {
    auto clock = std::make_shared<ManualClock>();
    Timer outlived;
    {
        TimerQueue queue("short-lived", clock);
        outlived = queue.schedule(1h, 1h, [] {});
        ASSERT_TRUE(clock->waitForSleepers(1));
    }
    // The clock never moved, so the destructor itself must have ended the queue's sleep of an
    // hour.
    EXPECT_EQ(clock->pendingSleeperCount(), 0u);
    outlived.cancel();  // harmless once the queue is gone
}

TEST(TimerQueueLifetimeTest, ARepeatingIntervalMustBePositive) {
    TimerQueue queue("invalid", std::make_shared<ManualClock>());
    // With an interval of zero the next deadline would never get past the current time, so the
    // call is refused at once.
    EXPECT_THROW(queue.schedule(1s, 0s, [] {}), std::invalid_argument);
}

}  // namespace
