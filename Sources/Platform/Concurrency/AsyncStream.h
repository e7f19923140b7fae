#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"

namespace platform::concurrency {

// An unbounded stream of values from any number of producers to one consumer at a time.
// Yielding never blocks; values yielded before the consumer starts reading are kept. The
// stream ends when a producer finishes it (optionally with a failure) or when the last
// producer handle goes away, so a consumer never waits on a producer that no longer exists.
// Copies of a stream share the same values.
template <typename T>
class AsyncStream {
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        std::deque<T> buffered;
        bool finished = false;
        std::exception_ptr failure;

        void finish(std::exception_ptr error) {
            {
                std::lock_guard lock(mutex);
                if (finished) {
                    return;
                }
                finished = true;
                failure = std::move(error);
            }
            changed.notify_all();
        }
    };

  public:
    // The producer end. Copies share one stream; the stream ends normally when the last
    // copy is destroyed without having finished it.
    class Continuation {
      public:
        // Ignored once the stream has ended.
        void yield(T value) const {
            {
                std::lock_guard lock(producer_->state->mutex);
                if (producer_->state->finished) {
                    return;
                }
                producer_->state->buffered.push_back(std::move(value));
            }
            producer_->state->changed.notify_all();
        }

        void finish() const { producer_->state->finish(nullptr); }

        // Ends the stream with a failure that the consumer receives after the values
        // already yielded.
        void finish(std::exception_ptr failure) const {
            producer_->state->finish(std::move(failure));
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
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, currentCancellationToken(),
                             [this] { return !state_->buffered.empty() || state_->finished; });
        if (!state_->buffered.empty()) {
            T value = std::move(state_->buffered.front());
            state_->buffered.pop_front();
            return value;
        }
        if (auto failure = std::exchange(state_->failure, nullptr)) {
            std::rethrow_exception(failure);
        }
        return std::nullopt;
    }

  private:
    explicit AsyncStream(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

}  // namespace platform::concurrency
