/*
 * Exercises sleeps on a hand-driven clock, the cancellation of a sleep, and the current clock that
 * the whole process shares. Most of the sleep tests keep one order: start a task that sleeps, use
 * waitForSleepers() until the sleep is registered, and only then advance or cancel. Calling
 * value() then waits for the task and rethrows what ended it. The last two tests replace the
 * shared clock and pass nullptr at the end, so that later tests find the system clock again.
 */
#include "Platform/Time/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Time/ElapsedTime.h"
#include "Platform/Time/ManualClock.h"

using namespace std::chrono_literals;
using platform::concurrency::CancellationError;
using platform::concurrency::Task;
using platform::time::Clock;
using platform::time::ManualClock;

namespace {

TEST(ManualClockTest, ASleeperWakesOnlyOnceVirtualTimeReachesItsDeadline) {
    ManualClock clock;
    const auto start = clock.now();
    std::atomic<bool> woke = false;
    Task sleeper([&] {
        clock.sleep(90s);
        woke = true;
    });
    // Without this wait the clock could move before the task has reached sleep(), and the deadline
    // would then be counted from the later time.
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_EQ(clock.pendingDeadlines(), std::vector<Clock::TimePoint>{start + 90s});

    clock.advance(89s);
    EXPECT_EQ(clock.pendingSleeperCount(), 1u);
    EXPECT_FALSE(woke);

    clock.advance(1s);
    EXPECT_EQ(clock.pendingSleeperCount(), 0u);  // taken off the list by advance() itself
    // The task's thread may still be on its way to setting the flag after advance() has returned,
    // so the flag is read only once value() has waited for it.
    sleeper.value();
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.now(), start + 90s);
}

TEST(ManualClockTest, SeveralSleepersWakeInDeadlineOrderAsTimePasses) {
    ManualClock clock;
    Task shortSleep([&] { clock.sleep(1s); });
    Task longSleep([&] { clock.sleep(4s); });
    ASSERT_TRUE(clock.waitForSleepers(2));
    // At 2 s the deadline of 1 s has passed and that of 4 s has not; the second step lands on 4 s
    // exactly.
    clock.advance(2s);
    shortSleep.value();
    EXPECT_EQ(clock.pendingSleeperCount(), 1u);
    clock.advance(2s);
    longSleep.value();
}

TEST(ManualClockTest, WaitingForSleepersGivesUpAfterItsSafetyLimit) {
    ManualClock clock;
    EXPECT_FALSE(clock.waitForSleepers(1, 0ms));
}

TEST(ClockTest, CancellingTheTaskEndsASleepWithTheCancellationError) {
    ManualClock manual;
    Task manualSleeper([&] { manual.sleep(std::chrono::hours(1)); });
    ASSERT_TRUE(manual.waitForSleepers(1));
    manualSleeper.cancel();
    EXPECT_THROW(manualSleeper.value(), CancellationError);
    EXPECT_EQ(manual.pendingSleeperCount(), 0u);

    // The system clock's sleep ends as promptly; an hour is never waited.
    platform::time::SystemClock system;
    Task systemSleeper([&] { system.sleep(std::chrono::hours(1)); });
    // Nothing waits for the sleep to begin here, so the cancel may arrive before or during it;
    // both must end in the same error.
    systemSleeper.cancel();
    EXPECT_THROW(systemSleeper.value(), CancellationError);
}

TEST(ClockTest, AnAlreadyCancelledTaskDoesNotSleepAtAll) {
    ManualClock clock;
    std::stop_source stop;
    stop.request_stop();
    // The scope makes the stopped token the one that a sleep on this thread obeys, and even a
    // sleep of zero length has to throw.
    const platform::concurrency::CancellationScope scope(stop.get_token());
    EXPECT_THROW(clock.sleep(0s), CancellationError);
    EXPECT_EQ(clock.pendingSleeperCount(), 0u);
}

TEST(ClockTest, TheCurrentClockCanBeSwappedAndRestored) {
    const auto manual = std::make_shared<ManualClock>();
    const auto system = platform::time::currentClock();
    EXPECT_NE(std::dynamic_pointer_cast<platform::time::SystemClock>(system), nullptr);
    EXPECT_EQ(platform::time::setCurrentClock(manual), system);
    EXPECT_EQ(platform::time::currentClock(), manual);
    EXPECT_EQ(platform::time::currentClock()->now(), ManualClock::kDefaultStart);
    platform::time::setCurrentClock(nullptr);
    EXPECT_EQ(platform::time::currentClock(), system);
}

TEST(ClockTest, ElapsedTimeIsReadOnTheCurrentClockInSecondsAndMilliseconds) {
    const auto manual = std::make_shared<ManualClock>();
    platform::time::setCurrentClock(manual);
    const auto start = platform::time::now();
    manual->advance(1500ms);
    EXPECT_DOUBLE_EQ(platform::time::secondsSince(start), 1.5);
    EXPECT_DOUBLE_EQ(platform::time::millisecondsSince(start), 1500.0);
    // 1500 ms and 250 us make 1500.25 ms, so the reading keeps fractions of a millisecond.
    manual->advance(250us);
    EXPECT_DOUBLE_EQ(platform::time::millisecondsSince(start), 1500.25);
    platform::time::setCurrentClock(nullptr);
}

}  // namespace
