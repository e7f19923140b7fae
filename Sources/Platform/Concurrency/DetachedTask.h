#pragma once

#include <memory>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Future.h"

namespace platform::concurrency {

// A handle on work started with startDetached(): its outcome, and a way to ask it to stop.
// Copies refer to the same work; dropping every handle neither cancels nor waits for it.
template <typename T>
class DetachedTask {
  public:
    const Future<T>& future() const { return future_; }

    // Asks the work to stop: its thread's current task is cancelled, which the work sees at
    // its next look (isCurrentTaskCancelled, checkCancellation, a cancellable wait). What it
    // returns or throws still settles the future.
    void cancel() const { stop_->request_stop(); }
    bool isCancelled() const { return stop_->stop_requested(); }

    // Made by startDetached().
    DetachedTask(Future<T> future, std::shared_ptr<std::stop_source> stop)
        : future_(std::move(future)), stop_(std::move(stop)) {}

  private:
    Future<T> future_;
    std::shared_ptr<std::stop_source> stop_;
};

// Starts `body` at once on a thread of its own, outside any parent's cancellation, and hands
// back its outcome: detached work such as a transcription that must outlive the code that asked
// for it (the body owns, or shares, whatever it uses). Nobody joins the thread; the outcome
// tells when the body is done.
template <typename Body>
auto startDetached(Body body) -> DetachedTask<std::invoke_result_t<Body&>> {
    using T = std::invoke_result_t<Body&>;
    Promise<T> promise;
    auto stop = std::make_shared<std::stop_source>();
    DetachedTask<T> task(promise.future(), stop);
    std::thread([promise = std::move(promise), stop, body = std::move(body)]() mutable {
        CancellationScope scope(stop->get_token());
        promise.settleWith(body);
    }).detach();
    return task;
}

}  // namespace platform::concurrency
