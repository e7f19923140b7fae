#include "Platform/Concurrency/AsyncStream.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "Platform/Concurrency/Task.h"

using namespace platform::concurrency;

TEST(AsyncStreamTest, KeepsValuesYieldedBeforeReadingAndEndsAfterFinish) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    continuation.yield(1);
    continuation.yield(2);
    continuation.finish();
    continuation.yield(3);

    EXPECT_EQ(stream.next(), 1);
    EXPECT_EQ(stream.next(), 2);
    EXPECT_EQ(stream.next(), std::nullopt);
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(AsyncStreamTest, FailureArrivesOnceAfterTheBufferedValues) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    continuation.yield(1);
    continuation.finish(std::make_exception_ptr(std::runtime_error("decoder failed")));
    continuation.finish();

    EXPECT_EQ(stream.next(), 1);
    try {
        stream.next();
        FAIL() << "expected the stream's failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "decoder failed");
    }
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(AsyncStreamTest, ConsumerOnAnotherTaskReceivesEveryValueInOrder) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    Task consumer([stream = stream]() mutable {
        std::vector<int> received;
        while (auto value = stream.next()) {
            received.push_back(*value);
        }
        return received;
    });
    std::vector<int> sent;
    for (int i = 0; i < 1000; ++i) {
        continuation.yield(i);
        sent.push_back(i);
    }
    continuation.finish();
    EXPECT_EQ(consumer.value(), sent);
}

TEST(AsyncStreamTest, StreamEndsWhenTheLastProducerGoesAway) {
    auto made = AsyncStream<int>::makeStream();
    auto stream = made.first;
    {
        auto producer = std::move(made.second);
        auto copy = producer;
        copy.yield(7);
    }
    EXPECT_EQ(stream.next(), 7);
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(AsyncStreamTest, CancelledConsumerStopsWaiting) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    Task consumer([stream = stream]() mutable { return stream.next(); });
    consumer.cancel();
    EXPECT_EQ(consumer.value(), std::nullopt);
}
