// The stream's operation slot: one operation at a time, the others in arrival order, and
// cancellation while waiting.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DovetoneHarness.h"
#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneOperationSlot.h"

using dovetonetest::eventually;
using platform::concurrency::CancellationError;
using platform::concurrency::Task;
using sonavex::DovetoneOperationSlot;

namespace {

class OperationSlotTest : public ::testing::Test {
  protected:
    // A task that takes the slot, notes its name and gives the slot back; started once the
    // waiters before it are queued, so that the arrival order is the order of the calls.
    std::unique_ptr<Task<void>> queue(const std::string& name) {
        const auto waiting = slot.waitingCount();
        auto task = std::make_unique<Task<void>>([this, name] {
            slot.acquire();
            {
                std::lock_guard lock(mutex);
                order.push_back(name);
            }
            slot.release();
        });
        EXPECT_TRUE(eventually([&] { return slot.waitingCount() == waiting + 1; }));
        return task;
    }

    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return order;
    }

    DovetoneOperationSlot slot;
    std::mutex mutex;
    std::vector<std::string> order;
};

}  // namespace

TEST_F(OperationSlotTest, WaitingOperationsTakeTheSlotInTheOrderTheyArrived) {
    slot.acquire();
    auto b = queue("b");
    auto c = queue("c");
    auto d = queue("d");

    slot.release();
    b->value();
    c->value();
    d->value();

    EXPECT_THAT(taken(), ::testing::ElementsAre("b", "c", "d"));
    EXPECT_EQ(slot.waitingCount(), 0u);
    // The slot is free again.
    slot.acquire();
    slot.release();
}

TEST_F(OperationSlotTest, OneCancelledWhileWaitingLeavesTheOthersInOrder) {
    slot.acquire();
    auto b = queue("b");
    auto c = queue("c");
    auto d = queue("d");

    c->cancel();
    EXPECT_THROW(c->value(), CancellationError);
    EXPECT_EQ(slot.waitingCount(), 2u);
    slot.release();
    b->value();
    d->value();

    EXPECT_THAT(taken(), ::testing::ElementsAre("b", "d"));
}

TEST_F(OperationSlotTest, ACancelledTaskDoesNotTakeAFreeSlot) {
    Task<void> cancelled([this] {
        while (!platform::concurrency::isCurrentTaskCancelled()) {
            std::this_thread::yield();
        }
        slot.acquire();
    });
    cancelled.cancel();

    EXPECT_THROW(cancelled.value(), CancellationError);
    EXPECT_EQ(slot.waitingCount(), 0u);
    // Nobody holds it.
    slot.acquire();
    slot.release();
}
