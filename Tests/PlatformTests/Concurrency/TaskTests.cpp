/*
 * Checks the life of a single task, from its result or failure to its cancellation. Cancelling
 * only raises a request that the body has to notice, while dropping or overwriting a task also
 * waits for the body to return. Bodies that must still be running when the test acts are parked in
 * waitForCancellation().
 */
#include "Platform/Concurrency/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "WaitForCancellation.h"

using namespace platform::concurrency;
using concurrencytests::waitForCancellation;

TEST(TaskTest, ValueReturnsTheResultOrRethrowsTheFailure) {
    Task answer([] { return std::string("forty-two"); });
    EXPECT_EQ(answer.value(), "forty-two");
    EXPECT_EQ(answer.value(), "forty-two") << "the result can be read again";

    Task failing([] { throw std::runtime_error("model missing"); });
    try {
        failing.value();
        FAIL() << "expected the body's failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "model missing");
    }
}

TEST(TaskTest, CancelReachesTheRunningBody) {
    Task task([] {
        waitForCancellation();
        checkCancellation();
        return 1;
    });
    EXPECT_FALSE(task.isCancelled());
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_THROW(task.value(), CancellationError);
}

TEST(TaskTest, CancellingAParentCancelsTheChildrenItStarted) {
    Task parent([] {
        Task child([] {
            waitForCancellation();
            checkCancellation();
        });
        // The parent never checks for cancellation itself, so its failure has to come out of this
        // call.
        child.value();
    });
    parent.cancel();
    EXPECT_THROW(parent.value(), CancellationError);
}

TEST(TaskTest, DroppingATaskCancelsItAndWaitsForItsBody) {
    std::atomic<bool> bodyReturned = false;
    {
        Task task([&] {
            waitForCancellation();
            bodyReturned = true;
        });
    }
    EXPECT_TRUE(bodyReturned);
}

TEST(TaskTest, MovingOverARunningTaskStopsTheOldOne) {
    std::atomic<bool> firstReturned = false;
    Task<int> task([&] {
        waitForCancellation();
        firstReturned = true;
        return 1;
    });
    // The assignment must wait for the old body, or the flag read next could still be false.
    task = Task<int>([] { return 2; });
    EXPECT_TRUE(firstReturned);
    EXPECT_EQ(task.value(), 2);
}

TEST(TaskTest, DetachedWorkRunsOutsideItsStartersCancellation) {
    // Shared, because the detached work can outlive the task that starts it.
    auto cancelledInside = std::make_shared<std::promise<bool>>();
    auto observed = cancelledInside->get_future();
    Task starter([cancelledInside] {
        // Detaches only once cancelled, so an inherited cancellation would show up as true.
        waitForCancellation();
        detachTask([cancelledInside] { cancelledInside->set_value(isCurrentTaskCancelled()); });
    });
    starter.cancel();
    // Does not throw: the body saw the cancellation but never called checkCancellation().
    starter.value();
    EXPECT_FALSE(observed.get());
}
