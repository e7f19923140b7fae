#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

#include "Platform/Concurrency/Future.h"
#include "Platform/Concurrency/MainQueue.h"

namespace platform::concurrency {

// A task of the main thread: a coroutine whose body runs on the main queue, in turns. Between
// turns it waits without blocking the queue: `co_await resumeOnMain(queue, future)` gives the
// queue back until the future settles, and then the body goes on in a later turn of the queue
// (at once, in the same turn, when the future has already settled). So the body reads and
// writes main-thread state freely, and other main-thread work runs while it waits; state read
// before a wait may have changed after it.
//
// A coroutine returning MainTask does nothing until start() posts its first turn. From then on
// it owns itself and runs to the end of its body; completion() settles then, with what the body
// threw if it threw. A task that is never started is dropped with its handle.
//
// Work the task waits for resumes it only while the queue exists: the queue must be run (or, in
// tests, run until idle) for a started task to finish.
class MainTask {
  public:
    struct promise_type {
        Promise<void> done;

        MainTask get_return_object() {
            return MainTask(std::coroutine_handle<promise_type>::from_promise(*this),
                            done.future());
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() { done.setValue(); }
        void unhandled_exception() { done.setError(std::current_exception()); }
    };

    MainTask(MainTask&& other) noexcept
        : handle_(std::exchange(other.handle_, {})), completion_(std::move(other.completion_)) {}
    MainTask& operator=(MainTask&& other) noexcept {
        if (this != &other) {
            drop();
            handle_ = std::exchange(other.handle_, {});
            completion_ = std::move(other.completion_);
        }
        return *this;
    }
    MainTask(const MainTask&) = delete;
    MainTask& operator=(const MainTask&) = delete;
    ~MainTask() { drop(); }

    // Posts the body's first turn to the queue and hands the task over to it. Returns the
    // completion. Starting twice does nothing more.
    Future<void> start(const std::shared_ptr<MainQueue>& queue) {
        if (auto handle = std::exchange(handle_, {})) {
            queue->async([handle] { handle.resume(); });
        }
        return completion_;
    }

    // Settles when the body has ended.
    const Future<void>& completion() const { return completion_; }

  private:
    MainTask(std::coroutine_handle<promise_type> handle, Future<void> completion)
        : handle_(handle), completion_(std::move(completion)) {}

    void drop() {
        if (auto handle = std::exchange(handle_, {})) {
            handle.destroy();
        }
    }

    std::coroutine_handle<promise_type> handle_;
    Future<void> completion_;
};

// What `co_await resumeOnMain(queue, future)` waits with: the future's value (or its error,
// thrown) in a turn of the queue.
template <typename T>
class [[nodiscard]] MainQueueResumption {
  public:
    MainQueueResumption(std::weak_ptr<MainQueue> queue, Future<T> future)
        : queue_(std::move(queue)), future_(std::move(future)) {}

    bool await_ready() const { return future_.isReady(); }
    void await_suspend(std::coroutine_handle<> handle) {
        // Only a weak hold: a queue that is gone resumes nothing, and no posted work keeps
        // the queue alive.
        future_.whenReady([queue = queue_, handle] {
            if (const auto strong = queue.lock()) {
                strong->async([handle] { handle.resume(); });
            }
        });
    }
    T await_resume() const { return future_.get(); }

  private:
    std::weak_ptr<MainQueue> queue_;
    Future<T> future_;
};

template <typename T>
MainQueueResumption<T> resumeOnMain(const std::shared_ptr<MainQueue>& queue, Future<T> future) {
    return MainQueueResumption<T>(queue, std::move(future));
}

}  // namespace platform::concurrency
