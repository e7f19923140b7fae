// Echo and noise suppression fed piece by piece: the model contract, calls and lengths, the
// delay that is dropped, state carried and cleared, and operations queued behind each other.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "DovetoneHarness.h"
#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneError.h"

using namespace dovetonetest;
using platform::concurrency::CancellationError;
using platform::concurrency::Task;
using sonavex::DovetoneError;

namespace {

// Feeds streams piece by piece and compares the returned samples, and the calls in the model's
// log, with what the call size predicts. Enhance runs the model on each full call's worth of
// buffered samples and keeps the remainder, while flush pads and runs what is left and then resets
// the stream. The first 256 samples of raw output are delay and are dropped, so enhance lags its
// input until flush catches up. The scripted model returns the microphone and counts calls since
// its states were zero, which exposes lost samples and stale state. Gated streams pause a call so
// that others can queue or be cancelled.
std::vector<float> concatenated(std::vector<float> first, const std::vector<float>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// What the stream gives for the pieces, enhanced then flushed.
std::vector<float> enhanceThenFlush(DovetoneStream& stream, std::span<const float> mic,
                                    std::span<const float> reference) {
    // Enhance and flush stay in separate statements because the order in which function arguments
    // are evaluated is unspecified, and a flush that ran first would find nothing buffered.
    auto output = stream.enhance(mic, reference);
    return concatenated(std::move(output), stream.flush());
}

// Every call's count since the states were zero, in order.
std::vector<int> counts(const DovetoneModelLog& log) {
    // A 0 marks a call made on fresh states, so the list shows where a stream started anew: 0, 1,
    // 0 means two calls, a restart and one more.
    std::vector<int> made;
    for (const auto& call : log.calls()) {
        made.push_back(call.count);
    }
    return made;
}

// The harness and the gate belong to the fixture, so both outlive the streams and tasks that a
// test creates as locals.
class DovetoneStreamTest : public ::testing::Test {
  protected:
    using EnhanceTask = Task<std::vector<float>>;

    // A gated stream of 256 samples per call, where operations queue behind one another.
    std::unique_ptr<DovetoneStream> gatedStream() { return harness.stream(256, {.gate = gate}); }

    // Enhances 256 numbered samples from `offset` on a task of its own.
    static std::unique_ptr<EnhanceTask> enhancing(DovetoneStream& stream, std::size_t offset) {
        // The stream is captured by reference and must outlive the task, so tests declare it
        // before their tasks. The offset is copied, since this function returns while the task may
        // still be running.
        return std::make_unique<EnhanceTask>([&stream, offset] {
            const auto mic = numbered(256, offset);
            return stream.enhance(mic, mic);
        });
    }

    DovetoneHarness harness;
    // Shared with the model through its options: the model waits on it during a prediction while
    // the test watches arrivals and opens it.
    const std::shared_ptr<testsupport::PredictionGate> gate =
        std::make_shared<testsupport::PredictionGate>();
};

}  // namespace

// Each broken model must be refused by the constructor, before any audio is taken, with a message
// that says what is wrong.
TEST_F(DovetoneStreamTest, AModelThatBreaksTheContractIsRefusedAtCreation) {
    // Half the largest 64-bit value, so that the shape's product with 4 below no longer fits and
    // the count has to be checked for overflow.
    const auto overflow = std::numeric_limits<std::int64_t>::max() / 2;
    struct Case {
        const char* name;
        DovetoneModelOptions options;
        std::int64_t samplesPerCall;
        std::string detail;
    };
    // The differing reference has 1 * 16 * 256 = 4096 elements on one side and 1 * 1 * 4096 on the
    // other. The totals agree and only the shapes differ, which is why that message names 4096
    // twice.
    const std::vector<Case> cases = {
        {"no microphone", {.declaresMic = false}, 4096, "model lacks 'mic'/'ref' inputs"},
        {"no reference", {.declaresRef = false}, 4096, "model lacks 'mic'/'ref' inputs"},
        {"another call size",
         {.samplesPerCall = 4096},
         256,
         "model consumes 4096 samples per call, expected 256"},
        {"a reference of another shape",
         {.micShape = MLShape{1, 16, 256}, .refShape = MLShape{1, 1, 4096}},
         4096,
         "model consumes 4096 samples per call, expected 4096"},
        {"a shape too large to count",
         {.micShape = MLShape{1, overflow, 4}},
         4096,
         "model consumes more than 9223372036854775807 samples per call, expected 4096"},
        {"a state without output",
         {.statesWithoutOutput = {"echo"}},
         4096,
         "state 'echo' has no matching output"},
        {"no states", {.noStates = true}, 4096, "model exposes no in_*/out_* state tensors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DovetoneStream stream(harness.model(c.options), c.samplesPerCall);
            ADD_FAILURE() << "accepted";
        } catch (const DovetoneError& error) {
            EXPECT_EQ(error.errorCase(), DovetoneError::Case::modelLoadingFailed);
            EXPECT_EQ(error.detail(), c.detail);
            EXPECT_EQ(std::string(error.what()), "Failed to load DoveTone model: " + c.detail);
        }
    }
    // The unbroken model is accepted, so the refusals above come from the changed options and not
    // from the harness.
    const auto stream = harness.stream(256);
    EXPECT_EQ(stream->samplesPerCall(), 256);
    EXPECT_EQ(stream->stateCount(), 2u);
}

// The sizes returned at each step are pinned as well as the joined result, because a stream that
// held everything back until the flush would still give the right total.
TEST_F(DovetoneStreamTest, EnhanceAndFlushGiveBackEveryInputSampleInItsPlace) {
    struct Step {
        bool flush;
        std::size_t samples;  // for enhance
        std::size_t returned;
    };
    struct Case {
        std::int64_t samplesPerCall;
        std::vector<Step> steps;
        std::size_t calls;
    };
    // In the last case 1000 samples fill three calls of 256. Their 768 outputs less the 256 of
    // delay return 512, and the flush gives the other 488 in two more calls. The second flush
    // finds an empty stream and calls nothing.
    const std::vector<Case> cases = {
        {4096, {{false, 100, 0}, {true, 0, 100}}, 1},
        {4096, {{false, 4096, 3840}, {true, 0, 256}}, 2},
        {256, {{false, 256, 0}, {false, 256, 256}, {true, 0, 256}}, 3},
        {4096, {{false, 0, 0}, {true, 0, 0}}, 0},
        {256, {{true, 0, 0}, {true, 0, 0}}, 0},
        {256, {{false, 1000, 512}, {true, 0, 488}, {true, 0, 0}}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samplesPerCall);
        DovetoneHarness fresh;
        auto stream = fresh.stream(c.samplesPerCall);
        std::vector<float> given;
        std::vector<float> returned;
        for (const auto& step : c.steps) {
            std::vector<float> piece;
            if (step.flush) {
                piece = stream->flush();
            } else {
                // Numbering goes on from what was already given, so samples repeated or swapped
                // between pieces would not match.
                const auto mic = numbered(step.samples, given.size());
                given.insert(given.end(), mic.begin(), mic.end());
                // The constant reference must leave no trace in the output.
                piece = stream->enhance(mic, std::vector<float>(mic.size(), 0.5f));
            }
            EXPECT_EQ(piece.size(), step.returned);
            returned.insert(returned.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(returned, given);
        EXPECT_EQ(fresh.log->calls().size(), c.calls);
    }
}

// The lengths sit on either side of the points where the number of calls changes. At 4096 per
// call, 3840 samples and the delay fit one call exactly, while 3841 need a second.
TEST_F(DovetoneStreamTest, CallsAndLengthsForEitherCallSize) {
    for (const std::int64_t samplesPerCall : {256, 4096}) {
        for (const std::size_t samples :
             {std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{257},
              std::size_t{3840}, std::size_t{3841}, std::size_t{4095}, std::size_t{4096},
              std::size_t{4097}, std::size_t{10000}}) {
            SCOPED_TRACE(std::to_string(samplesPerCall) + " per call, " + std::to_string(samples));
            DovetoneHarness fresh;
            auto stream = fresh.stream(samplesPerCall);
            const auto mic = numbered(samples);

            auto output = stream->enhance(mic, mic);
            // Taken before the flush, so it counts only the full calls that enhance itself made;
            // the remainder must still be buffered.
            const auto calls = fresh.log->calls().size();
            output = concatenated(output, stream->flush());

            EXPECT_EQ(output, mic);
            EXPECT_EQ(calls, samples / static_cast<std::size_t>(samplesPerCall));
            // Adding the call size less one before the division rounds up: 257 samples at 256 per
            // call give (257 + 256 + 255) / 256 = 3.
            const auto expectedCalls =
                (static_cast<std::int64_t>(samples) + 256 + samplesPerCall - 1) / samplesPerCall;
            EXPECT_EQ(static_cast<std::int64_t>(fresh.log->calls().size()), expectedCalls);
            // Each call sees exactly one call's samples, the reference beside the microphone.
            for (const auto& call : fresh.log->calls()) {
                EXPECT_EQ(static_cast<std::int64_t>(call.mic.size()), samplesPerCall);
                // This also covers the last call, so both inputs have to be padded alike.
                EXPECT_EQ(call.ref, call.mic);
            }
        }
    }
}

// Piece lengths are random from 0 to 5000, so some pieces fill no call and others fill several.
TEST_F(DovetoneStreamTest, AnySplitIntoPiecesGivesWhatTheWholeGives) {
    const auto mic = numbered(20000);
    std::vector<float> reference(mic.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        // The negated reference is distinct from the microphone at every sample, so a split that
        // mixed up the two buffers would show in the log.
        reference[i] = -mic[i];
    }
    for (const std::int64_t samplesPerCall : {256, 4096}) {
        DovetoneHarness whole;
        auto wholeStream = whole.stream(samplesPerCall);
        const auto expected = enhanceThenFlush(*wholeStream, mic, reference);
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::to_string(samplesPerCall) + " per call, seed " +
                         std::to_string(seed));
            std::mt19937 random(seed);
            std::uniform_int_distribution<std::size_t> length(0, 5000);
            DovetoneHarness pieces;
            auto stream = pieces.stream(samplesPerCall);
            std::vector<float> output;
            for (std::size_t start = 0; start < mic.size();) {
                // Clamped to what remains. A draw of 0 is kept: it passes an empty piece and the
                // loop simply draws again.
                const std::size_t count = std::min(length(random), mic.size() - start);
                output = concatenated(output,
                                      stream->enhance(std::span(mic).subspan(start, count),
                                                      std::span(reference).subspan(start, count)));
                start += count;
            }
            output = concatenated(output, stream->flush());

            EXPECT_EQ(output, expected);
            // Equal outputs alone would not show a difference in the reference, which the scripted
            // model does not return, so the inputs of each call are compared too. The assertion on
            // the sizes keeps the indexing below in range.
            ASSERT_EQ(pieces.log->calls().size(), whole.log->calls().size());
            for (std::size_t i = 0; i < whole.log->calls().size(); ++i) {
                EXPECT_EQ(pieces.log->calls()[i].mic, whole.log->calls()[i].mic);
                EXPECT_EQ(pieces.log->calls()[i].ref, whole.log->calls()[i].ref);
            }
        }
    }
}

// 600 samples make two calls in enhance and two in flush, hence the runs 0 to 3.
TEST_F(DovetoneStreamTest, StateIsCarriedUntilTheStreamStartsAfresh) {
    auto stream = harness.stream(256);
    const auto mic = numbered(600);

    const auto first = enhanceThenFlush(*stream, mic, mic);
    // After a flush the stream is as new.
    const auto second = enhanceThenFlush(*stream, mic, mic);
    // Leaves 88 samples buffered and two calls' worth of state behind, so the reset has something
    // to clear. These are the lone 0, 1 in the counts below.
    stream->enhance(mic, mic);
    stream->reset();
    const auto afterReset = enhanceThenFlush(*stream, mic, mic);

    EXPECT_EQ(first, mic);
    EXPECT_EQ(second, first);
    EXPECT_EQ(afterReset, first);
    EXPECT_THAT(counts(*harness.log),
                ::testing::ElementsAre(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 0, 1, 2, 3));
}

// The 100 samples buffered beforehand come back alone, so nothing of the refused piece was
// appended to either buffer.
TEST_F(DovetoneStreamTest, UnequalPiecesAreRefusedWithTheStreamUntouched) {
    auto stream = harness.stream(4096);
    stream->enhance(numbered(100), numbered(100));

    try {
        stream->enhance(numbered(10), numbered(9));
        FAIL() << "accepted";
    } catch (const DovetoneError& error) {
        EXPECT_EQ(error.errorCase(), DovetoneError::Case::lengthMismatch);
        EXPECT_EQ(error.micCount(), 10);
        EXPECT_EQ(error.referenceCount(), 9);
    }

    EXPECT_EQ(stream->flush(), numbered(100));
    EXPECT_EQ(harness.log->calls().size(), 1u);
}

// After a failed call the states can no longer be relied on to match the audio, so the stream
// drops its buffer with them.
TEST_F(DovetoneStreamTest, BadOutputsFailTheCallAndStartTheStreamAfresh) {
    struct Case {
        const char* name;
        DovetoneModelOptions options;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"no enhanced output", {.enhanced = false}, "missing 'enhanced' output"},
        {"a state output that is no array",
         {.countOutputIsNumber = true},
         "missing state output 'count'"},
        {"a failing prediction",
         {.onPrediction =
              [](const DovetoneCall& call) {
                  // The count is 1 on the second call, so this failure comes after one call has
                  // already succeeded and changed the states.
                  if (call.count == 1) {
                      throw std::runtime_error("the accelerator is gone");
                  }
              }},
         "the accelerator is gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DovetoneHarness fresh;
        auto stream = fresh.stream(256, c.options);
        try {
            stream->enhance(numbered(1000), numbered(1000));
            ADD_FAILURE() << "no error";
        } catch (const DovetoneError& error) {
            EXPECT_EQ(error.errorCase(), DovetoneError::Case::modelProcessingFailed);
            EXPECT_THAT(error.detail(), ::testing::HasSubstr(c.detail));
        }
        const auto calls = fresh.log->calls().size();
        // An empty flush without a further call shows that the samples of the failed piece are
        // gone, not waiting to be tried again.
        EXPECT_TRUE(stream->flush().empty());
        EXPECT_EQ(fresh.log->calls().size(), calls);
    }
}

TEST_F(DovetoneStreamTest, ShortOrOtherTypedOutputsAreReadAsValuesAndZeros) {
    // Multiples of a quarter are exact in float16.
    std::vector<float> mic(1000);
    // The values run from 0 to 3.75 and repeat every 16 samples, so the conversion to float16 and
    // back loses nothing and exact comparison holds.
    for (std::size_t i = 0; i < mic.size(); ++i) {
        mic[i] = static_cast<float>(i % 16) * 0.25f;
    }
    auto halves = harness.stream(256, {.enhancedType = MLMultiArrayDataType::float16});
    EXPECT_EQ(enhanceThenFlush(*halves, mic, mic), mic);

    // Only the first 100 of each call's 256 samples come back; the rest are zeros.
    DovetoneHarness fresh;
    auto shortStream = fresh.stream(256, {.enhancedCount = 100});
    const auto output = enhanceThenFlush(*shortStream, mic, mic);
    ASSERT_EQ(output.size(), mic.size());
    for (std::size_t i = 0; i < output.size(); ++i) {
        // Output sample i sat at i + 256 in the raw output, before the delay was dropped. Samples
        // 0 to 99 therefore match the input, 100 to 255 are zeros, and 256 is the first of the
        // next call.
        const std::size_t inCall = (i + 256) % 256;
        EXPECT_EQ(output[i], inCall < 100 ? mic[i] : 0.0f) << i;
    }
}

// The gate holds the first operation in its model call, so the other three have to queue.
TEST_F(DovetoneStreamTest, OperationsStartedWhileOneRunsCompleteInTheirOrder) {
    auto stream = gatedStream();
    auto first = enhancing(*stream, 0);
    ASSERT_TRUE(gate->waitForArrivals(1));
    std::vector<std::unique_ptr<EnhanceTask>> queued;
    for (std::size_t k = 1; k <= 3; ++k) {
        queued.push_back(enhancing(*stream, 256 * k));
        // Each task must be seen waiting before the next one starts; otherwise the threads could
        // arrive in any order and the expected results would not be fixed.
        ASSERT_TRUE(eventually([&] { return stream->waitingOperations() == k; }));
    }

    gate->open();

    // The first call's output is all delay. Each later operation returns the samples of the one
    // before it, so a wrong order would change the values.
    EXPECT_TRUE(first->value().empty());
    for (std::size_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(queued[k - 1]->value(), numbered(256, 256 * (k - 1)));
    }
    EXPECT_THAT(counts(*harness.log), ::testing::ElementsAre(0, 1, 2, 3));
}

// Four operations are started and the third is cancelled in the queue, so its samples must never
// enter the stream.
TEST_F(DovetoneStreamTest, OneCancelledWhileWaitingLeavesTheRestInOrder) {
    auto stream = gatedStream();
    auto first = enhancing(*stream, 0);
    ASSERT_TRUE(gate->waitForArrivals(1));
    auto second = enhancing(*stream, 256);
    ASSERT_TRUE(eventually([&] { return stream->waitingOperations() == 1; }));
    auto cancelled = enhancing(*stream, 512);
    ASSERT_TRUE(eventually([&] { return stream->waitingOperations() == 2; }));
    auto fourth = enhancing(*stream, 768);
    ASSERT_TRUE(eventually([&] { return stream->waitingOperations() == 3; }));

    cancelled->cancel();
    EXPECT_THROW(cancelled->value(), CancellationError);
    EXPECT_EQ(stream->waitingOperations(), 2u);
    gate->open();

    first->value();
    EXPECT_EQ(second->value(), numbered(256, 0));
    // The fourth returns the second's samples, because the delay now spans the gap that the
    // cancelled one left.
    EXPECT_EQ(fourth->value(), numbered(256, 256));
    EXPECT_EQ(harness.log->calls().size(), 3u);
    EXPECT_EQ(harness.log->calls()[2].mic, numbered(256, 768));
}

// The operation already holds the stream when it is cancelled. Both the 256 samples in the call
// and the 44 buffered behind them are dropped, so the flush returns nothing and makes no call.
TEST_F(DovetoneStreamTest, ACancellationAtAModelCallStartsTheStreamAfresh) {
    auto stream = gatedStream();
    EnhanceTask running([&] { return stream->enhance(numbered(300), numbered(300)); });
    ASSERT_TRUE(gate->waitForArrivals(1));

    running.cancel();
    gate->open();

    EXPECT_THROW(running.value(), CancellationError);
    EXPECT_TRUE(stream->flush().empty());
    EXPECT_EQ(harness.log->calls().size(), 1u);
}

// Here the cancellation comes before the operation touches the stream, so the buffer survives,
// unlike after a cancellation at a model call.
TEST_F(DovetoneStreamTest, ACancelledOperationLeavesTheStreamAsItWas) {
    auto stream = harness.stream(4096);
    stream->enhance(numbered(100), numbered(100));

    EnhanceTask cancelled([&] {
        // Waiting for the flag ensures that flush starts in a task that is already cancelled,
        // whatever the threads' timing.
        while (!platform::concurrency::isCurrentTaskCancelled()) {
            std::this_thread::yield();
        }
        return stream->flush();
    });
    cancelled.cancel();

    EXPECT_THROW(cancelled.value(), CancellationError);
    EXPECT_EQ(stream->flush(), numbered(100));
}

// One bad sample must not spread to its neighbours or make the stream refuse the piece.
TEST_F(DovetoneStreamTest, NonFiniteSamplesPassThrough) {
    auto stream = harness.stream(256);
    auto mic = numbered(600);
    mic[5] = std::numeric_limits<float>::quiet_NaN();
    mic[10] = std::numeric_limits<float>::infinity();

    const auto output = enhanceThenFlush(*stream, mic, mic);

    ASSERT_EQ(output.size(), mic.size());
    // NaN compares unequal to itself, so it needs isnan, while infinity can be compared directly.
    EXPECT_TRUE(std::isnan(output[5]));
    EXPECT_EQ(output[10], mic[10]);
    EXPECT_EQ(output[599], mic[599]);
}
