#include "Platform/Concurrency/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using platform::concurrency::MainQueue;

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
        queue.async([&] { order.push_back(3); });
        order.push_back(1);
    });
    queue.async([&] { order.push_back(2); });
    EXPECT_EQ(queue.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueueTest, AFailingItemLeavesTheCallAndTheRestStaysPosted) {
    MainQueue queue;
    int ran = 0;
    queue.async([] { throw std::runtime_error("broken"); });
    queue.async([&] { ++ran; });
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

}  // namespace
