/*
 * Exercises a stream whose continuation puts values in a shared buffer and whose handle takes them
 * out, singly with next() or by weight with nextBatch(). Both ends can be copied, and the stream
 * ends by finish(), by a failure, or when the last handle on either side goes away. Values
 * buffered before a finish are still delivered, then the failure if there is one, then nullopt. A
 * reader waiting on an empty stream is released by a value, by the end or by cancelling its task.
 */
#include "Platform/Concurrency/AsyncStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Platform/Concurrency/Task.h"

using namespace platform::concurrency;

TEST(AsyncStreamTest, KeepsValuesYieldedBeforeReadingAndEndsAfterFinish) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    EXPECT_EQ(continuation.yield(1), YieldResult::enqueued);
    continuation.yield(2);
    continuation.finish();
    // Yielding after the end is refused and the 3 is not delivered, while 1 and 2, already
    // buffered, still are.
    EXPECT_EQ(continuation.yield(3), YieldResult::terminated);

    EXPECT_EQ(stream.next(), 1);
    EXPECT_EQ(stream.next(), 2);
    EXPECT_EQ(stream.next(), std::nullopt);
    // The end is lasting: reading again gives nullopt rather than waiting.
    EXPECT_EQ(stream.next(), std::nullopt);
}

// A value is still waiting when 3 and 4 arrive, and 5 arrives after the buffer has run empty; the
// order must hold in both cases.
TEST(AsyncStreamTest, ValuesYieldedWhileEarlierOnesAreReadKeepTheirOrder) {
    auto [stream, continuation] = AsyncStream<std::vector<int>>::makeStream();
    continuation.yield({1});
    continuation.yield({2});
    EXPECT_EQ(stream.next(), std::vector<int>{1});
    continuation.yield({3});
    EXPECT_EQ(stream.next(), std::vector<int>{2});
    continuation.yield({4});
    EXPECT_EQ(stream.next(), std::vector<int>{3});
    EXPECT_EQ(stream.next(), std::vector<int>{4});
    continuation.yield({5});
    continuation.finish();
    EXPECT_EQ(stream.next(), std::vector<int>{5});
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(AsyncStreamTest, FailureArrivesOnceAfterTheBufferedValues) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    continuation.yield(1);
    continuation.finish(std::make_exception_ptr(std::runtime_error("decoder failed")));
    // A second finish, without an error, must not wipe out the failure that has not been read yet.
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
    // The task reads through its own copy of the handle, which shares the buffer with the
    // original.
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
        // Moving out of the pair matters: made outlives this block, and a continuation left in it
        // would still count as a producer, so the second read below would wait for more.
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
    // Nothing is yielded and the continuation is still alive, so only the cancellation can end the
    // wait, whether it comes before next() or during it.
    consumer.cancel();
    EXPECT_EQ(consumer.value(), std::nullopt);
}

TEST(AsyncStreamTest, TheTerminationHookRunsOnceHoweverTheStreamEnds) {
    enum class Ending { finished, failed, lastProducerGone, lastConsumerGone };
    for (const Ending ending :
         {Ending::finished, Ending::failed, Ending::lastProducerGone, Ending::lastConsumerGone}) {
        auto made = AsyncStream<int>::makeStream();
        // Held in optionals so that either side can be dropped alone with reset().
        std::optional<AsyncStream<int>> stream = std::move(made.first);
        std::optional<AsyncStream<int>::Continuation> continuation = std::move(made.second);
        int runs = 0;
        continuation->onTermination([&runs] { ++runs; });
        continuation->yield(1);
        EXPECT_EQ(runs, 0);

        switch (ending) {
            case Ending::finished:
                continuation->finish();
                break;
            case Ending::failed:
                continuation->finish(std::make_exception_ptr(std::runtime_error("gone")));
                break;
            case Ending::lastProducerGone:
                continuation.reset();
                break;
            case Ending::lastConsumerGone:
                stream.reset();
                break;
        }
        EXPECT_EQ(runs, 1) << static_cast<int>(ending);

        // After the end, finishing and yielding again and then dropping both handles must not run
        // the hook a second time. The continuation is already empty when the last producer was the
        // one to go.
        if (continuation) {
            continuation->finish();
            continuation->yield(2);
        }
        stream.reset();
        continuation.reset();
        EXPECT_EQ(runs, 1) << static_cast<int>(ending);
    }
}

TEST(AsyncStreamTest, AStreamWhoseConsumerWentAwayDropsWhatItHeldAndWhatComesLater) {
    auto made = AsyncStream<std::shared_ptr<int>>::makeStream();
    auto continuation = made.second;
    auto value = std::make_shared<int>(1);
    continuation.yield(value);
    {
        auto stream = std::move(made.first);
        auto copy = stream;
    }
    // The buffer's copy had made the count 2; with both stream handles gone it is released,
    // leaving the test's own pointer.
    EXPECT_EQ(value.use_count(), 1);
    EXPECT_EQ(continuation.yield(value), YieldResult::terminated);
    EXPECT_EQ(value.use_count(), 1);
}

TEST(AsyncStreamTest, AHookSetAfterTheEndRunsAtOnceAndAHookMayUseTheStream) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    // The hook owns a copy of the continuation, so the stream ends by the explicit finish below
    // and not by losing its last producer. The 9 it yields must not come out of the stream.
    continuation.onTermination([continuation = continuation] {
        // Runs with no lock held: using the stream again from the hook must not deadlock.
        continuation.yield(9);
        continuation.finish();
    });
    continuation.finish();
    EXPECT_EQ(stream.next(), std::nullopt);

    bool ran = false;
    continuation.onTermination([&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(AsyncStreamTest, ABatchTakesEverythingBufferedInOrderAndEndsWithTheStream) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    for (int value = 1; value <= 4; ++value) {
        continuation.yield(value, 1);
    }
    // A value read singly leaves the rest of its batch to the next batch, in order.
    EXPECT_EQ(stream.next(), 1);
    continuation.yield(5, 1);
    // The 99 shows that a batch replaces what the vector held. Values 2 to 5 weigh 1 each, which
    // meets the 4 asked for, so there is no wait.
    std::vector<int> batch{99};
    ASSERT_TRUE(stream.nextBatch(batch, 4));
    EXPECT_EQ(batch, (std::vector<int>{2, 3, 4, 5}));

    // Once the stream has ended, what is left comes however little it weighs.
    continuation.yield(6, 1);
    continuation.finish();
    ASSERT_TRUE(stream.nextBatch(batch, 100));
    EXPECT_EQ(batch, std::vector<int>{6});
    // Ended and drained, the stream returns false and empties the vector, so the 6 of the last
    // batch is not left behind.
    EXPECT_FALSE(stream.nextBatch(batch, 100));
    EXPECT_TRUE(batch.empty());
}

TEST(AsyncStreamTest, AWaitingBatchWakesOnlyOnceItsWeightIsThere) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    Task consumer([stream = stream]() mutable {
        std::vector<std::vector<int>> batches;
        std::vector<int> batch;
        while (stream.nextBatch(batch, 10)) {
            batches.push_back(batch);
        }
        return batches;
    });
    // Woken by the ninth value, the consumer would take fewer than ten; started late, it takes
    // the eleventh too.
    for (int value = 0; value < 10; ++value) {
        continuation.yield(value, 1);
    }
    // A value yielded without a weight ends the wait at once.
    continuation.yield(10);
    continuation.finish();
    const auto batches = consumer.value();
    ASSERT_GE(batches.size(), 1u);
    EXPECT_GE(batches.front().size(), 10u);
    // How the values split is up to timing, 10 then 1 or 11 at once, so the batches are joined to
    // check the order.
    std::vector<int> all;
    for (const auto& batch : batches) {
        all.insert(all.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(AsyncStreamTest, ACancelledBatchConsumerStopsWaitingAndTakesWhatIsThere) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    continuation.yield(1, 1);
    Task consumer([stream = stream]() mutable {
        std::vector<int> batch;
        // One value of weight 1 is far below 1000 and the producer stays alive, so the wait ends
        // by cancellation; what is buffered is handed over, not lost.
        stream.nextBatch(batch, 1000);
        return batch;
    });
    consumer.cancel();
    EXPECT_EQ(consumer.value(), std::vector<int>{1});
}
