#include "Platform/Time/TimerQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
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
    explicit FiringLog(const ManualClock& clock) : clock_(clock) {}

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
        clock->advance(duration);
        ASSERT_TRUE(clock->waitForSleepers(1));
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TimerQueue queue{"test.watchdog", clock};
    FiringLog log{*clock};
};

TEST_F(TimerQueueTest, ARepeatingTimerFiresEveryIntervalOfVirtualTime) {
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
    Timer late = queue.schedule(3s, std::nullopt, note(3));
    Timer early = queue.schedule(1s, std::nullopt, note(1));
    Timer middle = queue.schedule(2s, std::nullopt, note(2));
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(5s);
    std::promise<void> drained;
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
    clock->advance(20s);
    std::promise<void> drained;
    Timer marker = queue.schedule(0s, std::nullopt, [&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_EQ(log.times(), std::vector<Clock::Duration>{5s});
}

TEST_F(TimerQueueTest, AHandlerMayCancelItsOwnTimerAndDroppingAHandleCancels) {
    std::promise<void> fired;
    Timer selfCancelling;
    selfCancelling = queue.schedule(1s, 1s, [&] {
        selfCancelling.cancel();
        fired.set_value();
    });
    { Timer dropped = queue.schedule(1s, 1s, log.handler()); }
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    fired.get_future().wait();
    clock->advance(10s);
    std::promise<void> drained;
    Timer marker = queue.schedule(0s, std::nullopt, [&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_TRUE(log.times().empty());
}

TEST(TimerQueueLifetimeTest, DestroyingAQueueWithPendingTimersReturns) {
    auto clock = std::make_shared<ManualClock>();
    Timer outlived;
    {
        TimerQueue queue("short-lived", clock);
        outlived = queue.schedule(1h, 1h, [] {});
        ASSERT_TRUE(clock->waitForSleepers(1));
    }
    EXPECT_EQ(clock->pendingSleeperCount(), 0u);
    outlived.cancel();  // harmless once the queue is gone
}

TEST(TimerQueueLifetimeTest, ARepeatingIntervalMustBePositive) {
    TimerQueue queue("invalid", std::make_shared<ManualClock>());
    EXPECT_THROW(queue.schedule(1s, 0s, [] {}), std::invalid_argument);
}

}  // namespace
