// Futures, detached work and main-thread tasks: a task waits for work elsewhere without
// holding the main queue, and goes on in a later turn of it.

#include "Platform/Concurrency/MainTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Concurrency/DetachedTask.h"
#include "Platform/Concurrency/Future.h"
#include "Platform/Concurrency/MainQueue.h"
#include "WaitForCancellation.h"

using namespace platform::concurrency;
using namespace std::chrono_literals;

namespace {

TEST(FutureTest, ContinuationsRunOnceTheOutcomeIsThereAndGetReadsItAgain) {
    Promise<std::string> promise;
    const auto future = promise.future();
    std::vector<std::string> heard;
    // Registered before the outcome, it runs during setValue(); the late one below finds the
    // outcome there and runs inside whenReady(). Neither needs a queue.
    future.whenReady([&] { heard.push_back("early: " + future.get()); });
    EXPECT_FALSE(future.isReady());
    EXPECT_FALSE(future.waitFor(1ms));
    promise.setValue("text");
    EXPECT_TRUE(future.isReady());
    future.whenReady([&] { heard.push_back("late: " + future.get()); });
    EXPECT_EQ(heard, (std::vector<std::string>{"early: text", "late: text"}));
    EXPECT_EQ(future.get(), "text");
    EXPECT_THROW(promise.setValue("again"), std::logic_error);

    Promise<void> failing;
    // settleWith() takes the outcome from the call, so the exception is stored in the future and
    // comes out of get(), not here.
    failing.settleWith([] { throw std::runtime_error("no model"); });
    EXPECT_THROW(failing.future().get(), std::runtime_error);
}

TEST(DetachedTaskTest, RunsElsewhereSettlesItsFutureAndCanBeAskedToStop) {
    auto answer = startDetached([] { return std::this_thread::get_id(); });
    EXPECT_NE(answer.future().get(), std::this_thread::get_id());

    std::atomic<bool> sawCancellation = false;
    auto waiting = startDetached([&] {
        concurrencytests::waitForCancellation();
        // Noted before checkCancellation() throws, which ends the body and settles the future with
        // the error. The test reads the flag after get() has thrown, when the body is done.
        sawCancellation = isCurrentTaskCancelled();
        checkCancellation();
    });
    EXPECT_FALSE(waiting.isCancelled());
    waiting.cancel();
    EXPECT_TRUE(waiting.isCancelled());
    EXPECT_THROW(waiting.future().get(), CancellationError);
    EXPECT_TRUE(sawCancellation);
}

// Awaits two futures in order and records each step with whether it ran on the loop.
MainTask awaitBoth(std::shared_ptr<MainQueue> queue, Future<int> first, Future<std::string> second,
                   std::vector<std::string>& steps) {
    // The body keeps its own copies of the queue pointer and the futures, but steps is a
    // reference, so the caller's vector must outlive the task.
    steps.push_back("started");
    // A future not yet settled suspends the body here and gives the queue back; one already
    // settled lets it carry on in the same turn.
    const int number = co_await resumeOnMain(queue, first);
    steps.push_back("first " + std::to_string(number) + (queue->isCurrent() ? " on loop" : ""));
    try {
        // An error in the future is rethrown by the co_await, so the body can catch it like one
        // from an ordinary call.
        steps.push_back("second " + co_await resumeOnMain(queue, second));
    } catch (const std::runtime_error& error) {
        steps.push_back(std::string("second failed: ") + error.what());
    }
}

TEST(MainTaskTest, ATaskStartsInALaterTurnAndResumesOnTheQueueWhenItsWaitEnds) {
    const auto queue = std::make_shared<MainQueue>();
    Promise<int> first;
    Promise<std::string> second;
    std::vector<std::string> steps;
    auto task = awaitBoth(queue, first.future(), second.future(), steps);
    EXPECT_TRUE(steps.empty()) << "nothing runs before the task is started";
    const auto done = task.start(queue);
    EXPECT_TRUE(steps.empty()) << "starting posts the first turn";
    // Each run takes the body up to its next wait: first to "started", then past the 7, then past
    // the error to the end.
    queue->runUntilIdle();
    EXPECT_EQ(steps, (std::vector<std::string>{"started"}));

    // Settled on another thread: the task goes on only when the queue runs again.
    std::thread([&] { first.setValue(7); }).join();
    EXPECT_EQ(steps.size(), 1u);
    // Settling on the other thread has posted the continuation to the queue without running it
    // there.
    EXPECT_TRUE(queue->waitForWork());
    queue->runUntilIdle();
    EXPECT_EQ(steps.back(), "first 7 on loop");
    EXPECT_FALSE(done.isReady());

    second.setError(std::make_exception_ptr(std::runtime_error("broken part")));
    queue->runUntilIdle();
    EXPECT_EQ(steps.back(), "second failed: broken part");
    EXPECT_TRUE(done.isReady());
    // The body caught the error itself, so the task completes normally.
    EXPECT_NO_THROW(done.get());
}

TEST(MainTaskTest, AWaitOnAnOutcomeAlreadyThereGoesOnInTheSameTurn) {
    const auto queue = std::make_shared<MainQueue>();
    Promise<int> first;
    Promise<std::string> second;
    first.setValue(1);
    second.setValue("ready");
    std::vector<std::string> steps;
    const auto done = awaitBoth(queue, first.future(), second.future(), steps).start(queue);
    // The count of 1 shows that both waits are passed without posting: the whole body is a single
    // queue item.
    EXPECT_EQ(queue->runUntilIdle(), 1u);
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "first 1 on loop", "second ready"}));
    EXPECT_TRUE(done.isReady());
}

MainTask failing() {
    throw std::runtime_error("body failed");
    // Not reached, yet it makes the function a coroutine. Without it the exception would leave
    // failing() itself instead of settling the task's completion.
    co_return;
}

TEST(MainTaskTest, WhatTheBodyThrowsSettlesItsCompletionAndAnUnstartedTaskIsDropped) {
    const auto queue = std::make_shared<MainQueue>();
    const auto done = failing().start(queue);
    queue->runUntilIdle();
    EXPECT_THROW(done.get(), std::runtime_error);

    std::vector<std::string> steps;
    Promise<int> never;
    Promise<std::string> neither;
    { auto dropped = awaitBoth(queue, never.future(), neither.future(), steps); }
    // The dropped task was never started, so it has posted nothing, and destroying it does not run
    // its body.
    EXPECT_EQ(queue->runUntilIdle(), 0u);
    EXPECT_TRUE(steps.empty());
}

}  // namespace
