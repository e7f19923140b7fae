/*
 * Checks the stream of progress values that an emitter hands to its consumer. A session opens with
 * 0, carries the reports made while it is open, and ends with a final 1, with an exception, or
 * with neither when the emitter is destroyed first. Most tests report everything before they read,
 * so they rely on values being kept until the consumer asks for them; one reads on another task
 * while reports are still being made.
 */
#include "Sonavex/Shared/ProgressEmitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "Platform/Concurrency/Task.h"

using sonavex::ProgressEmitter;

namespace {

// Every value up to the end of the stream; a failure ends the list with -1.
std::vector<double> drain(ProgressEmitter::Stream stream) {
    // Reports are clamped to 0 to 1, so -1 cannot be mistaken for progress, and a failed stream
    // never compares equal to one that merely ended.
    std::vector<double> values;
    try {
        while (auto value = stream.next()) {
            values.push_back(*value);
        }
    } catch (const std::runtime_error&) {
        values.push_back(-1);
    }
    return values;
}

}  // namespace

TEST(ProgressEmitterTest, ASessionOpensWithZeroCarriesClampedReportsAndFinishesWithOne) {
    ProgressEmitter emitter;
    emitter.report(0.4);  // no session yet: dropped, and none is opened
    auto stream = emitter.ensureSession();
    auto sameStream = emitter.ensureSession();
    // After the opening 0, -0.5 arrives as 0, 0.3 unchanged and 1.7 as 1; NaN adds no value. The
    // last 1 comes from finishing.
    for (double progress : {-0.5, 0.3, std::nan(""), 1.7}) {
        emitter.report(progress);
    }
    emitter.finishSession();
    // Only the first end counts: a second final 1 or a trailing -1 would show up in the list
    // below.
    emitter.finishSession();
    emitter.failSession(std::make_exception_ptr(std::runtime_error("too late")));

    EXPECT_EQ(drain(stream), (std::vector<double>{0.0, 0.0, 0.3, 1.0, 1.0}));
    EXPECT_EQ(drain(sameStream), std::vector<double>{}) << "both handles read one stream";
}

TEST(ProgressEmitterTest, AFailedSessionFailsItsConsumerWithoutAFinalOne) {
    ProgressEmitter emitter;
    auto stream = emitter.ensureSession();
    emitter.report(0.25);
    emitter.failSession(std::make_exception_ptr(std::runtime_error("chunk failed")));
    emitter.report(0.5);

    EXPECT_EQ(stream.next(), 0.0);
    EXPECT_EQ(stream.next(), 0.25);
    try {
        stream.next();
        FAIL() << "expected the session's failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "chunk failed");
    }
}

TEST(ProgressEmitterTest, TheNextSessionAfterAnEndIsANewStreamStartingAtZero) {
    ProgressEmitter emitter;
    auto first = emitter.ensureSession();
    emitter.finishSession();
    auto second = emitter.ensureSession();
    emitter.report(0.5);
    emitter.finishSession();

    EXPECT_EQ(drain(first), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(drain(second), (std::vector<double>{0.0, 0.5, 1.0}));
}

TEST(ProgressEmitterTest, AConsumerOnAnotherTaskSeesEveryChunkInOrder) {
    ProgressEmitter emitter;
    // The capture opens the session on this thread, before the first report. Opened inside the
    // task, it could come too late and early reports would be dropped.
    platform::concurrency::Task consumer(
        [stream = emitter.ensureSession()] { return drain(stream); });
    std::vector<double> expected{0.0};
    for (int chunk = 1; chunk <= 8; ++chunk) {
        emitter.report(chunk / 10.0);
        expected.push_back(chunk / 10.0);
    }
    // Must come before value(): the consumer's drain returns only once the stream ends.
    emitter.finishSession();
    expected.push_back(1.0);
    EXPECT_EQ(consumer.value(), expected);
}

TEST(ProgressEmitterTest, ASessionLeftOpenEndsWhenTheEmitterGoesAway) {
    std::optional<ProgressEmitter::Stream> stream;
    {
        ProgressEmitter emitter;
        stream = emitter.ensureSession();
        emitter.report(0.5);
    }
    EXPECT_EQ(drain(*stream), (std::vector<double>{0.0, 0.5}));
}
