#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"

namespace platform::concurrency {

// What became of a value handed to a stream.
enum class YieldResult {
    // Buffered for the consumer.
    enqueued,
    // Dropped: the stream had ended, finished by a producer or left by its last consumer.
    terminated,
};

// An unbounded stream of values from any number of producers to one consumer at a time.
// Yielding never blocks; values yielded before the consumer starts reading are kept. The
// stream ends when a producer finishes it (optionally with a failure) or when the last
// producer handle goes away, so a consumer never waits on a producer that no longer exists.
// It also ends when the last consumer handle goes away: what was buffered is dropped and
// later yields are ignored. Copies of a stream share the same values. Once the buffers have
// grown to the most values ever waiting, passing a value through allocates nothing.
//
// A consumer that needs a certain amount before it can do anything useful may take the values
// in batches: each value then weighs what the producer says, and the consumer is woken only
// once the values waiting weigh what it asked for, rather than by every value.
template <typename T>
class AsyncStream {
  public:
    // The weight of a value yielded without one: it ends any batch's wait.
    static constexpr std::size_t wakesAnyWait = std::numeric_limits<std::size_t>::max();

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        // Producers append to `incoming`; the consumer reads `outgoing` from `nextOutgoing` on
        // and, once it has read all of it, swaps the two. Both keep their room, so a stream in
        // steady use allocates nothing. A value read stays, moved from, until its batch is read.
        std::vector<T> incoming;
        std::vector<T> outgoing;
        std::size_t nextOutgoing = 0;
        // What the values yielded since the stream last held nothing weigh, saturating, and
        // what a consumer waiting for a batch waits for (0 when none waits so).
        std::size_t bufferedWeight = 0;
        std::size_t awaitedWeight = 0;
        bool finished = false;
        std::exception_ptr failure;
        std::function<void()> onTermination;

        bool hasBuffered() const { return nextOutgoing < outgoing.size() || !incoming.empty(); }

        // The oldest value buffered; call only when there is one.
        T takeOldest() {
            if (nextOutgoing == outgoing.size()) {
                outgoing.clear();
                nextOutgoing = 0;
                outgoing.swap(incoming);
            }
            return std::move(outgoing[nextOutgoing++]);
        }

        void finish(std::exception_ptr error) {
            std::function<void()> hook;
            {
                std::lock_guard lock(mutex);
                if (finished) {
                    return;
                }
                finished = true;
                failure = std::move(error);
                hook = std::exchange(onTermination, nullptr);
            }
            changed.notify_all();
            if (hook) {
                hook();
            }
        }

        void consumerGone() {
            std::vector<T> droppedIncoming;
            std::vector<T> droppedOutgoing;
            std::function<void()> hook;
            {
                std::lock_guard lock(mutex);
                droppedIncoming.swap(incoming);
                droppedOutgoing.swap(outgoing);
                nextOutgoing = 0;
                if (finished) {
                    return;
                }
                finished = true;
                hook = std::exchange(onTermination, nullptr);
            }
            if (hook) {
                hook();
            }
        }
    };

  public:
    // The producer end. Copies share one stream; the stream ends normally when the last
    // copy is destroyed without having finished it.
    class Continuation {
      public:
        // Buffers the value, or drops it once the stream has ended; says which, so that a
        // producer can stop making values nobody will read. A consumer waiting for a batch is
        // woken only once what is buffered weighs what it waits for; `weight` counts towards
        // that, and the default ends any wait.
        YieldResult yield(T value, std::size_t weight = wakesAnyWait) const {
            State& state = *producer_->state;
            bool wakes = false;
            {
                std::lock_guard lock(state.mutex);
                if (state.finished) {
                    return YieldResult::terminated;
                }
                state.incoming.push_back(std::move(value));
                state.bufferedWeight = weight > wakesAnyWait - state.bufferedWeight
                                           ? wakesAnyWait
                                           : state.bufferedWeight + weight;
                wakes = state.bufferedWeight >= state.awaitedWeight;
            }
            if (wakes) {
                state.changed.notify_all();
            }
            return YieldResult::enqueued;
        }

        void finish() const { producer_->state->finish(nullptr); }

        // Ends the stream with a failure that the consumer receives after the values
        // already yielded.
        void finish(std::exception_ptr failure) const {
            producer_->state->finish(std::move(failure));
        }

        // Sets the hook run once when the stream ends: finished by a producer, left by the
        // last producer or by the last consumer. It runs on the thread that ends the stream,
        // with no lock of the stream held, so it may yield, finish or drop handles; it must
        // not wait for the code that ended the stream. Set after the end, it runs at once on
        // the calling thread. A later hook replaces one that has not run yet.
        void onTermination(std::function<void()> hook) const {
            {
                std::lock_guard lock(producer_->state->mutex);
                if (!producer_->state->finished) {
                    producer_->state->onTermination = std::move(hook);
                    return;
                }
            }
            if (hook) {
                hook();
            }
        }

      private:
        friend class AsyncStream;

        struct Producer {
            std::shared_ptr<State> state;
            ~Producer() { state->finish(nullptr); }
        };

        explicit Continuation(std::shared_ptr<State> state)
            : producer_(std::make_shared<Producer>(std::move(state))) {}

        std::shared_ptr<Producer> producer_;
    };

    static std::pair<AsyncStream, Continuation> makeStream() {
        auto state = std::make_shared<State>();
        return {AsyncStream(state), Continuation(state)};
    }

    // Waits for the next value. Returns nothing once the stream has ended, or rethrows its
    // failure once (and returns nothing after that). A consumer whose task is cancelled
    // stops waiting and gets nothing, as the end of its iteration.
    std::optional<T> next() {
        State& state = *consumer_->state;
        std::unique_lock lock(state.mutex);
        state.changed.wait(lock, currentCancellationToken(),
                           [&state] { return state.hasBuffered() || state.finished; });
        if (state.hasBuffered()) {
            T value = state.takeOldest();
            if (!state.hasBuffered()) {
                state.bufferedWeight = 0;
            }
            return value;
        }
        if (auto failure = std::exchange(state.failure, nullptr)) {
            std::rethrow_exception(failure);
        }
        return std::nullopt;
    }

    // Waits until the values buffered weigh `weight` in all (yield's weights) and at least one
    // is there, or the stream has ended, then moves every buffered value into `batch`, in
    // order; what `batch` held before is dropped first. Answers false once the stream has
    // ended and nothing is left, or rethrows its failure once. A consumer whose task is
    // cancelled stops waiting and takes what is there. Weights count from the last time the
    // stream held nothing.
    bool nextBatch(std::vector<T>& batch, std::size_t weight) {
        batch.clear();
        State& state = *consumer_->state;
        std::unique_lock lock(state.mutex);
        state.awaitedWeight = weight;
        state.changed.wait(lock, currentCancellationToken(), [&state, weight] {
            return (state.hasBuffered() && state.bufferedWeight >= weight) || state.finished;
        });
        state.awaitedWeight = 0;
        if (state.hasBuffered()) {
            std::move(state.outgoing.begin() + static_cast<std::ptrdiff_t>(state.nextOutgoing),
                      state.outgoing.end(), std::back_inserter(batch));
            state.outgoing.clear();
            state.nextOutgoing = 0;
            if (batch.empty()) {
                batch.swap(state.incoming);
            } else {
                std::move(state.incoming.begin(), state.incoming.end(), std::back_inserter(batch));
                state.incoming.clear();
            }
            state.bufferedWeight = 0;
            return true;
        }
        if (auto failure = std::exchange(state.failure, nullptr)) {
            std::rethrow_exception(failure);
        }
        return false;
    }

  private:
    struct Consumer {
        std::shared_ptr<State> state;
        ~Consumer() { state->consumerGone(); }
    };

    explicit AsyncStream(std::shared_ptr<State> state)
        : consumer_(std::make_shared<Consumer>(std::move(state))) {}

    std::shared_ptr<Consumer> consumer_;
};

}  // namespace platform::concurrency
