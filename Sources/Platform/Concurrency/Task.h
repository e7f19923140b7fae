#pragma once

#include <concepts>
#include <exception>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"

namespace platform::concurrency {

// A unit of work on a thread of its own that produces a T or fails. A task started while
// another task runs on the calling thread is that task's child: cancelling the parent
// cancels it too.
//
// Dropping a task cancels it and waits for its body to return, so nothing the body
// borrowed from its starter can be used after the starter has gone; work that must
// outlive its starter belongs in detachTask().
template <typename T>
class Task {
  public:
    template <typename Body>
    requires std::is_invocable_r_v<T, Body&>
    explicit Task(Body body) : cancellation_(std::make_unique<ChildCancellation>()) {
        std::promise<T> promise;
        result_ = promise.get_future().share();
        thread_ = std::thread([token = cancellation_->token(), promise = std::move(promise),
                               body = std::move(body)]() mutable {
            CancellationScope scope(std::move(token));
            try {
                if constexpr (std::is_void_v<T>) {
                    body();
                    promise.set_value();
                } else {
                    promise.set_value(body());
                }
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        });
    }

    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancelAndWait();
            cancellation_ = std::move(other.cancellation_);
            result_ = std::move(other.result_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancelAndWait(); }

    // Waits for the body and returns its result, or rethrows what it threw. May be called
    // more than once.
    T value() const { return result_.get(); }

    void cancel() const { cancellation_->cancel(); }
    bool isCancelled() const { return cancellation_->isCancelled(); }

  private:
    void cancelAndWait() noexcept {
        if (!thread_.joinable()) {
            return;
        }
        cancellation_->cancel();
        if (thread_.get_id() == std::this_thread::get_id()) {
            // The body itself dropped its own handle; it cannot wait for itself.
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    std::unique_ptr<ChildCancellation> cancellation_;
    std::shared_future<T> result_;
    std::thread thread_;
};

template <typename Body>
Task(Body) -> Task<std::invoke_result_t<Body&>>;

// Starts `body` on a thread that nobody waits for, outside any parent's cancellation:
// fire-and-forget work such as delivering an asynchronous callback. Like any unobserved
// task, what the body throws is dropped.
template <typename Body>
requires std::invocable<Body&>
void detachTask(Body body) {
    std::thread([body = std::move(body)]() mutable {
        CancellationScope scope{std::stop_token()};
        try {
            body();
        } catch (...) {
        }
    }).detach();
}

}  // namespace platform::concurrency
