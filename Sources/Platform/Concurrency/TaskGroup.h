#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"

namespace platform::concurrency {

// A set of child tasks whose results are collected as they finish. Children share one
// cancellation that follows the task that created the group. At most
// `maximumConcurrentTasks` children run at once; the others wait in the order they were
// added. Dropping the group cancels every child, discards those not yet started and waits
// for the running ones, so no child outlives it.
template <typename T>
class TaskGroup {
  public:
    // What next() gives: the finished child's value, or for a group of void tasks whether
    // a child finished; empty / false once every child has been collected.
    using Next = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    explicit TaskGroup(std::size_t maximumConcurrentTasks = std::numeric_limits<std::size_t>::max())
        : maximumConcurrentTasks_(maximumConcurrentTasks) {
        if (maximumConcurrentTasks == 0) {
            throw std::invalid_argument("A task group needs room for at least one running task");
        }
    }

    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    ~TaskGroup() {
        // Children that have not started are dropped before the running ones are told to
        // stop, so that no worker picks one up on its way out.
        std::deque<std::function<T()>> notStarted;
        {
            std::lock_guard lock(mutex_);
            shuttingDown_ = true;
            notStarted.swap(waiting_);
        }
        cancellation_.cancel();
        workAvailable_.notify_all();
        for (auto& worker : workers_) {
            worker.join();
        }
    }

    template <typename Body>
    requires std::is_invocable_r_v<T, Body&>
    void addTask(Body body) {
        // Held through a shared pointer so that bodies owning move-only state fit in a
        // std::function.
        auto shared = std::make_shared<Body>(std::move(body));
        std::lock_guard lock(mutex_);
        // The worker is started before the child is queued, so that a thread that cannot be
        // started leaves the group as it was.
        if (waiting_.size() + 1 > idleWorkers_ && workers_.size() < maximumConcurrentTasks_) {
            workers_.emplace_back([this] { runWorker(); });
        }
        waiting_.emplace_back([shared]() -> T { return (*shared)(); });
        ++uncollected_;
        workAvailable_.notify_one();
    }

    // Waits for the next child to finish and returns its value, or rethrows what it threw.
    Next next() {
        std::unique_lock lock(mutex_);
        if (uncollected_ == 0) {
            return Next{};
        }
        childFinished_.wait(lock, [this] { return !finished_.empty(); });
        Outcome outcome = std::move(finished_.front());
        finished_.pop_front();
        --uncollected_;
        lock.unlock();

        if (auto* failure = std::get_if<1>(&outcome)) {
            std::rethrow_exception(*failure);
        }
        if constexpr (std::is_void_v<T>) {
            return true;
        } else {
            return std::move(std::get<0>(outcome));
        }
    }

    void cancelAll() { cancellation_.cancel(); }
    bool isCancelled() const { return cancellation_.isCancelled(); }

  private:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Outcome = std::variant<Value, std::exception_ptr>;

    // Workers take waiting children until the group goes away; an idle worker is reused
    // before a new thread is started.
    void runWorker() {
        CancellationScope scope(cancellation_.token());
        std::unique_lock lock(mutex_);
        while (true) {
            ++idleWorkers_;
            workAvailable_.wait(lock, [this] { return shuttingDown_ || !waiting_.empty(); });
            --idleWorkers_;
            if (shuttingDown_) {
                return;
            }
            std::function<T()> body = std::move(waiting_.front());
            waiting_.pop_front();
            lock.unlock();
            Outcome outcome = run(body);
            lock.lock();
            finished_.push_back(std::move(outcome));
            childFinished_.notify_one();
        }
    }

    static Outcome run(std::function<T()>& body) {
        try {
            if constexpr (std::is_void_v<T>) {
                body();
                return Outcome(std::in_place_index<0>);
            } else {
                return Outcome(std::in_place_index<0>, body());
            }
        } catch (...) {
            return Outcome(std::in_place_index<1>, std::current_exception());
        }
    }

    const std::size_t maximumConcurrentTasks_;
    ChildCancellation cancellation_;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable childFinished_;
    std::deque<std::function<T()>> waiting_;
    std::deque<Outcome> finished_;
    std::size_t uncollected_ = 0;
    std::size_t idleWorkers_ = 0;
    bool shuttingDown_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace platform::concurrency
