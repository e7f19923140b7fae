#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform::concurrency {

namespace detail {

// What a promise and its futures share: the outcome once there is one, and the work waiting
// for it.
template <typename T>
struct FutureState {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Outcome = std::variant<Value, std::exception_ptr>;

    std::mutex mutex;
    std::condition_variable settled;
    std::optional<Outcome> outcome;
    std::vector<std::function<void()>> continuations;

    void settle(Outcome value) {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(mutex);
            if (outcome) {
                throw std::logic_error("a promise was kept twice");
            }
            outcome.emplace(std::move(value));
            waiting.swap(continuations);
        }
        settled.notify_all();
        for (auto& continuation : waiting) {
            continuation();
        }
    }
};

}  // namespace detail

// The outcome of work that finishes elsewhere: a value (nothing for void) or the error the work
// threw. Copies share one outcome. Code on the main thread never waits for it with get(): it
// asks to be told with whenReady() (or awaits it in a main-thread task, see MainTask), so that
// the main thread goes on serving its queue meanwhile.
template <typename T>
class Future {
  public:
    // A future that never settles; for fields that hold none yet.
    Future() : state_(std::make_shared<detail::FutureState<T>>()) {}

    bool isReady() const {
        std::lock_guard lock(state_->mutex);
        return state_->outcome.has_value();
    }

    // Blocks until the outcome is there, then returns the value or rethrows the error; may be
    // called again. For threads that may block, never the main thread.
    T get() const {
        std::unique_lock lock(state_->mutex);
        state_->settled.wait(lock, [this] { return state_->outcome.has_value(); });
        return read(*state_->outcome);
    }

    // Blocks like get(), but answers false instead once `limit` of real time has passed; for
    // tests that must fail rather than hang.
    bool waitFor(std::chrono::milliseconds limit) const {
        std::unique_lock lock(state_->mutex);
        return state_->settled.wait_for(lock, limit,
                                        [this] { return state_->outcome.has_value(); });
    }

    // Calls `continuation` once the outcome is there: at once on the calling thread when it
    // already is, else on the thread that settles it. The continuation must be quick; it hands
    // real work to a queue.
    void whenReady(std::function<void()> continuation) const {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->outcome) {
                state_->continuations.push_back(std::move(continuation));
                return;
            }
        }
        continuation();
    }

  private:
    template <typename>
    friend class Promise;
    explicit Future(std::shared_ptr<detail::FutureState<T>> state) : state_(std::move(state)) {}

    static T read(const typename detail::FutureState<T>::Outcome& outcome) {
        if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) {
            std::rethrow_exception(*error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::get<0>(outcome);
        }
    }

    std::shared_ptr<detail::FutureState<T>> state_;
};

// The side of a future that settles it, once: with a value or with an error.
template <typename T>
class Promise {
  public:
    Promise() : state_(std::make_shared<detail::FutureState<T>>()) {}

    Future<T> future() const { return Future<T>(state_); }

    template <typename U = T>
    requires(!std::is_void_v<U>) void setValue(U value) {
        state_->settle(
            typename detail::FutureState<T>::Outcome(std::in_place_index<0>, std::move(value)));
    }
    template <typename U = T>
    requires std::is_void_v<U>
    void setValue() {
        state_->settle(typename detail::FutureState<T>::Outcome(std::in_place_index<0>));
    }
    void setError(std::exception_ptr error) {
        state_->settle(
            typename detail::FutureState<T>::Outcome(std::in_place_index<1>, std::move(error)));
    }

    // Settles with what `body` returns, or with what it throws.
    template <typename Body>
    void settleWith(Body&& body) {
        try {
            if constexpr (std::is_void_v<T>) {
                std::forward<Body>(body)();
                setValue();
            } else {
                setValue(std::forward<Body>(body)());
            }
        } catch (...) {
            setError(std::current_exception());
        }
    }

  private:
    std::shared_ptr<detail::FutureState<T>> state_;
};

}  // namespace platform::concurrency
