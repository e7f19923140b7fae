/*
 * Drives an executor that lets one caller at a time into an actor's state, from several tasks at
 * once. Calls go in through isolated(), which may nest on the same executor, and a holder that has
 * to wait hands the actor over with suspendIsolation() and takes it back before going on. Latches
 * and the tasks' value() fix the order of steps, so results are read after the work has ended.
 */
#include "Platform/Concurrency/ActorExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Concurrency/Task.h"
#include "Platform/Concurrency/TaskGroup.h"

using namespace platform::concurrency;

namespace {

// A small actor: workers it starts report back into it while it waits for them.
class Tally {
  public:
    void add(int amount) {
        executor_.isolated([&] { total_ += amount; });
    }

    int total() {
        return executor_.isolated([&] { return total_; });
    }

    // Workers add 1 to n, so 10 of them make 55. Each needs the actor that this call holds, so the
    // wait for them runs suspended; waiting while still inside would leave both sides waiting for
    // each other.
    int addFromWorkers(int workers) {
        return executor_.isolated([&] {
            TaskGroup<void> group(2);
            for (int i = 1; i <= workers; ++i) {
                group.addTask([this, i] { add(i); });
            }
            executor_.suspendIsolation([&] {
                while (group.next()) {
                }
            });
            // The actor is held again here, so this is a nested call into the same executor.
            return total();
        });
    }

  private:
    ActorExecutor executor_;
    int total_ = 0;
};

}  // namespace

TEST(ActorExecutorTest, IsolatedCallsNeverOverlap) {
    ActorExecutor executor;
    std::atomic<int> inside = 0;
    std::atomic<int> overlaps = 0;
    // A plain int: only the executor's exclusion keeps the 8 x 1000 increments from being lost.
    int counter = 0;
    {
        std::vector<Task<void>> callers;
        for (int t = 0; t < 8; ++t) {
            callers.emplace_back([&] {
                for (int i = 0; i < 1000; ++i) {
                    executor.isolated([&] {
                        // fetch_add returns the count before it, so anything but 0 means another
                        // caller is inside.
                        if (inside.fetch_add(1) != 0) {
                            ++overlaps;
                        }
                        ++counter;
                        inside.fetch_sub(1);
                    });
                }
            });
        }
        for (auto& caller : callers) {
            caller.value();
        }
    }
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(overlaps, 0);
}

TEST(ActorExecutorTest, AnIsolatedCallMayCallIntoTheSameActor) {
    ActorExecutor executor;
    const int result = executor.isolated([&] { return executor.isolated([] { return 5; }) + 1; });
    EXPECT_EQ(result, 6);
    Task other([&] { return executor.isolated([] { return 1; }); });
    EXPECT_EQ(other.value(), 1) << "the actor is free again after the nested call";
}

TEST(ActorExecutorTest, WaitingOnWorkersThatCallBackIntoTheActorDoesNotDeadlock) {
    Tally tally;
    EXPECT_EQ(tally.addFromWorkers(10), 55);
    EXPECT_EQ(tally.total(), 55);
}

TEST(ActorExecutorTest, SuspensionLetsOthersInAndTakesTheActorBackAfterThem) {
    ActorExecutor executor;
    std::latch suspended(1);
    std::latch otherInside(1);
    std::mutex orderMutex;
    std::vector<std::string> order;
    auto record = [&](std::string step) {
        std::lock_guard lock(orderMutex);
        order.push_back(std::move(step));
    };

    Task first([&] {
        executor.isolated([&] {
            executor.suspendIsolation([&] {
                suspended.count_down();
                // The second task is inside before this wait ends, so the first can resume only
                // once the second has left and recorded its step.
                otherInside.wait();
            });
            record("first resumed");
        });
    });
    Task second([&] {
        suspended.wait();
        executor.isolated([&] {
            otherInside.count_down();
            record("second leaving");
        });
    });
    first.value();
    second.value();
    EXPECT_EQ(order, (std::vector<std::string>{"second leaving", "first resumed"}));
}

TEST(ActorExecutorTest, FailuresLeaveTheActorUsable) {
    ActorExecutor executor;
    EXPECT_THROW(executor.isolated([] { throw std::runtime_error("isolated"); }),
                 std::runtime_error);
    executor.isolated([&] {
        EXPECT_THROW(executor.suspendIsolation([] { throw std::runtime_error("suspended"); }),
                     std::runtime_error);
        // The failed suspension must have taken the actor back, since the outer call is still
        // running and goes on to nest.
        executor.isolated([] {});
    });
    Task other([&] { return executor.isolated([] { return 3; }); });
    EXPECT_EQ(other.value(), 3);
}
