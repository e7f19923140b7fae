/*
 * Checks how a task group limits its children and hands back their results, failures and
 * cancellation. Children go in through addTask() and come out one at a time through next(), which
 * waits for one to finish and reports nothing once none are left. Where a child has to stay
 * running, it is parked on a condition variable or in waitForCancellation(), so the outcome rests
 * on handshakes and not on sleeps. Cancellation arrives by cancelAll(), by destroying the group or
 * from the enclosing task.
 */
#include "Platform/Concurrency/TaskGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include "Platform/Concurrency/Task.h"
#include "WaitForCancellation.h"

using namespace platform::concurrency;
using concurrencytests::waitForCancellation;

TEST(TaskGroupTest, CollectsEveryResultThenReportsNone) {
    TaskGroup<int> group;
    for (int i = 0; i < 10; ++i) {
        // Move-only state is fine inside a child.
        group.addTask([number = std::make_unique<int>(i)] { return *number * *number; });
    }
    // Results come in the order the children finish, which is not fixed, so they are compared
    // without regard to order.
    std::multiset<int> squares;
    while (auto square = group.next()) {
        squares.insert(*square);
    }
    EXPECT_EQ(squares, (std::multiset<int>{0, 1, 4, 9, 16, 25, 36, 49, 64, 81}));
    EXPECT_EQ(group.next(), std::nullopt);

    TaskGroup<void> voidGroup;
    std::atomic<int> runs = 0;
    voidGroup.addTask([&] { ++runs; });
    voidGroup.addTask([&] { ++runs; });
    EXPECT_TRUE(voidGroup.next());
    EXPECT_TRUE(voidGroup.next());
    EXPECT_FALSE(voidGroup.next());
    EXPECT_EQ(runs, 2);
}

TEST(TaskGroupTest, NextRethrowsAChildsFailureAndTheOthersStillArrive) {
    TaskGroup<int> group;
    group.addTask([]() -> int { throw std::runtime_error("chunk 2 failed"); });
    group.addTask([] { return 7; });
    int values = 0;
    int failures = 0;
    // The failure may arrive first or second, so both calls share one try block and the counts are
    // checked afterwards.
    for (int i = 0; i < 2; ++i) {
        try {
            EXPECT_EQ(group.next(), 7);
            ++values;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "chunk 2 failed");
            ++failures;
        }
    }
    EXPECT_EQ(values, 1);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(group.next(), std::nullopt);
}

TEST(TaskGroupTest, NeverRunsMoreChildrenThanItsLimit) {
    constexpr int limit = 2;
    constexpr int children = 6;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int mostRunning = 0;
    int started = 0;
    int releases = 0;

    TaskGroup<void> group(limit);
    for (int i = 0; i < children; ++i) {
        group.addTask([&] {
            std::unique_lock lock(mutex);
            ++started;
            // Updated under the mutex, so the peak is exact.
            mostRunning = std::max(mostRunning, ++running);
            changed.notify_all();
            // Each release lets one child through: notify_all() wakes every waiter, the first to
            // get the lock uses up the release, and the others wait again.
            changed.wait(lock, [&] { return releases > 0; });
            --releases;
            --running;
        });
    }
    // Let one child go each time the expected number has started, so a group without a
    // limit would have every child running at the gate at once.
    for (int released = 0; released < children; ++released) {
        std::unique_lock lock(mutex);
        // With a limit of 2 and 6 children, this waits for 2, 3, 4, 5, 6 and 6 starts in turn.
        changed.wait(lock, [&] { return started >= std::min(released + limit, children); });
        ++releases;
        changed.notify_all();
    }
    // Collects every child, so that the counters can be read below without the lock.
    while (group.next()) {
    }
    EXPECT_EQ(started, children);
    // Equality also proves that two children did run together: nobody is released until two have
    // started.
    EXPECT_EQ(mostRunning, limit);
}

TEST(TaskGroupTest, RejectsALimitOfZero) {
    EXPECT_THROW(TaskGroup<int>(0), std::invalid_argument);
}

TEST(TaskGroupTest, CancelAllReachesEveryChild) {
    TaskGroup<int> group;
    for (int i = 0; i < 3; ++i) {
        group.addTask([] {
            waitForCancellation();
            // The wait returns normally when cancelled; this call is what throws the error that
            // next() passes on.
            checkCancellation();
            return 0;
        });
    }
    group.cancelAll();
    EXPECT_TRUE(group.isCancelled());
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(group.next(), CancellationError);
    }
}

TEST(TaskGroupTest, DroppingTheGroupStopsRunningChildrenAndDiscardsWaitingOnes) {
    std::atomic<int> stopped = 0;
    std::atomic<bool> waitingChildRan = false;
    std::latch allStarted(2);
    {
        TaskGroup<void> group(2);
        for (int i = 0; i < 2; ++i) {
            group.addTask([&] {
                allStarted.count_down();
                waitForCancellation();
                ++stopped;
            });
        }
        // Both places are held by parked children, so this one is still waiting when the group is
        // dropped.
        group.addTask([&] { waitingChildRan = true; });
        // Without this the scope could end before both children had begun, and the count of
        // stopped ones could fall short.
        allStarted.wait();
    }
    EXPECT_EQ(stopped, 2);
    EXPECT_FALSE(waitingChildRan);
}

TEST(TaskGroupTest, CancellingTheEnclosingTaskCancelsTheGroupsChildren) {
    Task task([] {
        TaskGroup<void> group;
        group.addTask([] {
            waitForCancellation();
            checkCancellation();
        });
        // Rethrows the child's error inside the outer body, which makes it the outer task's
        // failure.
        group.next();
    });
    task.cancel();
    EXPECT_THROW(task.value(), CancellationError);
}
