/*
 * Drives a queue that runs posted work in order on whichever thread is running it, and brings
 * delayed work and timers to the same loop by a clock. async() only posts; the work runs in run(),
 * runUntilIdle() or runOne(), and one thread at a time may be doing so. The timer tests move a
 * manual clock and then run the queue: reaching a due time posts the handler, running the queue
 * calls it. A timer lives as long as its handle, and its mode decides whether it may fire while
 * the loop is in another.
 */
#include "Platform/Concurrency/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Time/ManualClock.h"

using namespace std::chrono_literals;
using platform::concurrency::MainQueue;
using platform::concurrency::MainTimer;
using platform::time::ManualClock;

namespace {

TEST(MainQueueTest, WorkRunsOnTheThreadThatRunsTheQueueInTheOrderPosted) {
    MainQueue queue;
    std::vector<std::string> ran;
    std::vector<bool> onLoop;
    std::thread poster([&] {
        for (const char* name : {"a", "b", "c"}) {
            queue.async([&, name] {
                ran.emplace_back(name);
                onLoop.push_back(queue.isCurrent());
            });
        }
    });
    // Joined first, so all three items are posted before the queue is run and counted.
    poster.join();
    EXPECT_TRUE(ran.empty()) << "posting never runs the work";
    EXPECT_EQ(queue.runUntilIdle(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(onLoop, std::vector<bool>(3, true));
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(queue.runUntilIdle(), 0u);
}

TEST(MainQueueTest, RunningUntilIdleIncludesWhatTheWorkPostsButNeverRunsItInline) {
    MainQueue queue;
    std::vector<int> order;
    queue.async([&] {
        // The 3 is posted while the first item runs, behind the 2 already waiting; run inline it
        // would land before the 1.
        queue.async([&] { order.push_back(3); });
        order.push_back(1);
    });
    queue.async([&] { order.push_back(2); });
    EXPECT_EQ(queue.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueueTest, RunningOneItemLeavesWhatFollowsAndWhatItPostsForTheNextCall) {
    MainQueue queue;
    std::vector<std::string> ran;
    queue.async([&] {
        ran.emplace_back("a");
        queue.async([&] { ran.emplace_back("c"); });
    });
    queue.async([&] { ran.emplace_back("b"); });
    // One call takes "a" alone. The "c" it posts goes behind "b", so two more calls are needed
    // before the fourth finds nothing.
    EXPECT_TRUE(queue.runOne());
    EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(queue.runOne());
    EXPECT_TRUE(queue.runOne());
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(queue.runOne());
    EXPECT_FALSE(queue.isCurrent());
}

TEST(MainQueueTest, AFailingItemLeavesTheCallAndTheRestStaysPosted) {
    MainQueue queue;
    int ran = 0;
    queue.async([] { throw std::runtime_error("broken"); });
    queue.async([&] { ++ran; });
    // The throwing item has left the queue, so the next call starts with the one after it and
    // counts 1.
    EXPECT_THROW(queue.runUntilIdle(), std::runtime_error);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    EXPECT_EQ(ran, 1);
}

TEST(MainQueueTest, RunServesWorkFromOtherThreadsUntilStopped) {
    MainQueue queue;
    std::vector<int> received;
    std::promise<std::thread::id> runner;
    std::thread loop([&] {
        runner.set_value(std::this_thread::get_id());
        queue.run();
    });
    const auto loopThread = runner.get_future().get();
    std::thread::id ranOn;
    for (int index = 0; index < 5; ++index) {
        queue.async([&, index] {
            received.push_back(index);
            ranOn = std::this_thread::get_id();
        });
    }
    queue.async([&] { queue.stop(); });
    // It sits behind the stop, so this run ends without it and it stays queued. The test reads
    // received after join(), when the loop's thread no longer writes to it.
    queue.async([&] { received.push_back(99); });
    loop.join();
    EXPECT_EQ(received, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ranOn, loopThread);
    EXPECT_EQ(queue.runUntilIdle(), 1u) << "work posted after the stop waits for the next run";
    EXPECT_EQ(received.back(), 99);
}

TEST(MainQueueTest, StopFromAnotherThreadEndsAnIdleRun) {
    MainQueue queue;
    std::thread loop([&] { queue.run(); });
    std::promise<void> running;
    queue.async([&] { running.set_value(); });
    // Waiting for the first item proves run() has started; the stop then has to end a loop with
    // nothing left to do.
    running.get_future().wait();
    queue.stop();
    loop.join();
    EXPECT_FALSE(queue.isCurrent());
}

TEST(MainQueueTest, ATestCanWaitForWorkPostedElsewhere) {
    MainQueue queue;
    EXPECT_FALSE(queue.waitForWork(std::chrono::milliseconds(1)));
    std::thread poster([&] { queue.async([] {}); });
    EXPECT_TRUE(queue.waitForWork());
    poster.join();
    EXPECT_EQ(queue.runUntilIdle(), 1u);
}

TEST(MainQueueTest, OnlyOneThreadRunsTheQueueAtATime) {
    MainQueue queue;
    std::promise<void> entered;
    std::promise<void> release;
    // This item keeps the loop thread inside runUntilIdle() until released, and entered tells the
    // test when that is so. A second runner is then refused rather than made to wait.
    queue.async([&] {
        entered.set_value();
        release.get_future().wait();
    });
    std::thread loop([&] { queue.runUntilIdle(); });
    entered.get_future().wait();
    EXPECT_THROW(queue.runUntilIdle(), std::logic_error);
    release.set_value();
    loop.join();
}

// Delayed work and timers run on the loop, on the queue's clock, which the test moves.
class MainQueueTimerTest : public testing::Test {
  protected:
    // The offsets from the start at which a handler ran, and whether it ran on the loop.
    std::function<void()> recorder(const char* name) {
        return [this, name] {
            // The division gives whole seconds, dropping any fraction.
            fired.push_back(std::string(name) + "@" +
                            std::to_string((clock->now() - ManualClock::kDefaultStart) / 1s));
            // Stays false once any handler has run off the loop.
            onLoop = onLoop && queue.isCurrent();
        };
    }
    // The clock moves in one leap and the queue runs afterwards, so handlers see the time at the
    // end of the leap, not their due time.
    void advance(std::chrono::seconds duration) {
        clock->advance(duration);
        queue.runUntilIdle();
    }

    // Declared before the queue, which is built from it; members are initialised in declaration
    // order.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainQueue queue{clock};
    std::vector<std::string> fired;
    bool onLoop = true;
};

TEST_F(MainQueueTimerTest, DelayedWorkAndTimersRunOnTheLoopWhenTheClockReachesThem) {
    queue.asyncAfter(20s, recorder("first tick"));
    auto hourly = queue.schedule(3600s, 3600s, recorder("hourly"));
    auto once = queue.schedule(30s, std::nullopt, recorder("once"));
    EXPECT_EQ(queue.runUntilIdle(), 0u) << "nothing is due yet";

    advance(19s);
    EXPECT_TRUE(fired.empty());
    advance(1s);
    advance(10s);
    // 19 + 1 + 10 + 3570 brings the clock to 3600, the first hourly firing.
    advance(3570s);
    advance(3600s);
    // A timer that falls behind fires once and keeps its rhythm.
    advance(3 * 3600s);
    // The last leap goes from 7200 to 18000 and passes the due times 10800, 14400 and 18000, yet
    // gives one firing.
    EXPECT_EQ(fired, (std::vector<std::string>{"first tick@20", "once@30", "hourly@3600",
                                               "hourly@7200", "hourly@18000"}));
    EXPECT_TRUE(onLoop);
    EXPECT_TRUE(hourly.isScheduled());
}

TEST_F(MainQueueTimerTest, ACancelledTimerStopsEvenWhenItsFiringIsAlreadyPosted) {
    auto timer = queue.schedule(10s, 10s, recorder("timer"));
    advance(10s);
    clock->advance(10s);
    // The firing is posted but has not run: cancelling on the loop's thread still stops it.
    ASSERT_TRUE(queue.waitForWork());
    timer.cancel();
    queue.runUntilIdle();
    advance(30s);
    EXPECT_EQ(fired, (std::vector<std::string>{"timer@10"}));
    EXPECT_FALSE(timer.isScheduled());

    { auto dropped = queue.schedule(5s, std::nullopt, recorder("dropped")); }
    MainTimer replaced = queue.schedule(5s, std::nullopt, recorder("replaced"));
    // Assigning drops the old timer, which cancels it. The clock stands at 50 here, so the new one
    // is due at 56 and is recorded at 60, after the 10-second leap.
    replaced = queue.schedule(6s, std::nullopt, recorder("replacement"));
    advance(10s);
    EXPECT_EQ(fired, (std::vector<std::string>{"timer@10", "replacement@60"}));
}

TEST_F(MainQueueTimerTest, DelayedWorkPostedFromAnotherThreadOrFromTheLoopRunsOnce) {
    std::thread poster([&] { queue.asyncAfter(5s, recorder("from a thread")); });
    poster.join();
    queue.async([&] {
        queue.asyncAfter(0s, recorder("from the loop, at once"));
        // A delay counts from the moment it is asked for: this one runs at 5 and asks for 5 more,
        // so the chained work runs at 10.
        queue.asyncAfter(5s, [&] { queue.asyncAfter(5s, recorder("chained")); });
    });
    queue.runUntilIdle();
    advance(5s);
    advance(5s);
    // A further minute shows that nothing repeats.
    advance(60s);
    EXPECT_EQ(fired, (std::vector<std::string>{"from the loop, at once@0", "from a thread@5",
                                               "chained@10"}));
}

TEST_F(MainQueueTimerTest, ARepeatingIntervalMustBePositive) {
    EXPECT_THROW(queue.schedule(1s, 0s, [] {}), std::invalid_argument);
}

}  // namespace

TEST_F(MainQueueTimerTest, ADefaultModeTimerWaitsWhileAMenuIsTrackedAndFiresOnceAfter) {
    using platform::concurrency::RunLoopMode;
    EXPECT_EQ(queue.runningMode(), RunLoopMode::defaultMode);
    auto refresh = queue.schedule(RunLoopMode::defaultMode, 2s, 2s, recorder("refresh"));
    auto heartbeat = queue.schedule(RunLoopMode::common, 3s, 2s, recorder("heartbeat"));
    // Due at 5.5, between the one-second steps below, so it is recorded at 6.
    auto tracking =
        queue.schedule(RunLoopMode::eventTracking, 5500ms, std::nullopt, recorder("tracking"));
    advance(2s);
    EXPECT_EQ(fired, (std::vector<std::string>{"refresh@2"}));

    // A menu opens: the refresh falls due twice while it is tracked and fires once when the
    // loop is back in the default mode; the common timer never pauses.
    queue.setRunningMode(RunLoopMode::eventTracking);
    // The steps reach 3, 4, 5 and 6. The refresh is due at 4 and 6 but held back, while the
    // heartbeat fires at 3 and 5.
    for (int second = 0; second < 4; ++second) {
        advance(1s);
    }
    EXPECT_EQ(fired,
              (std::vector<std::string>{"refresh@2", "heartbeat@3", "heartbeat@5", "tracking@6"}));
    queue.setRunningMode(RunLoopMode::defaultMode);
    queue.runUntilIdle();
    EXPECT_EQ(fired.back(), "refresh@6");

    // A timer cancelled while it waits for its mode never fires.
    fired.clear();
    queue.setRunningMode(RunLoopMode::eventTracking);
    // From 6 to 8: the heartbeat due at 7 is recorded at 8, and the refresh due at 8 is held by
    // the mode until it is cancelled.
    advance(2s);
    refresh.cancel();
    queue.setRunningMode(RunLoopMode::defaultMode);
    queue.runUntilIdle();
    EXPECT_EQ(fired, (std::vector<std::string>{"heartbeat@8"}));
    EXPECT_TRUE(onLoop);
    // A timer may be scheduled as common, but the loop itself cannot be put in that mode.
    EXPECT_THROW(queue.setRunningMode(RunLoopMode::common), std::invalid_argument);
}
