#include "Platform/Concurrency/MainQueue.h"

#include <stdexcept>
#include <utility>

namespace platform::concurrency {

namespace {

// Marks the calling thread as the loop's runner while the scope lives.
class RunnerScope {
  public:
    RunnerScope(std::mutex& mutex, std::optional<std::thread::id>& runner)
        : mutex_(mutex), runner_(runner) {
        std::lock_guard lock(mutex_);
        if (runner_ && *runner_ != std::this_thread::get_id()) {
            throw std::logic_error("the main queue is already run by another thread");
        }
        outermost_ = !runner_;
        runner_ = std::this_thread::get_id();
    }
    ~RunnerScope() {
        if (outermost_) {
            std::lock_guard lock(mutex_);
            runner_.reset();
        }
    }
    RunnerScope(const RunnerScope&) = delete;
    RunnerScope& operator=(const RunnerScope&) = delete;

  private:
    std::mutex& mutex_;
    std::optional<std::thread::id>& runner_;
    bool outermost_ = false;
};

}  // namespace

void MainQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    posted_.notify_all();
}

void MainQueue::run() {
    const RunnerScope scope(mutex_, runner_);
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    while (auto work = next(true)) {
        (*work)();
    }
}

void MainQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    posted_.notify_all();
}

std::size_t MainQueue::runUntilIdle() {
    const RunnerScope scope(mutex_, runner_);
    std::size_t count = 0;
    while (auto work = next(false)) {
        ++count;
        (*work)();
    }
    return count;
}

bool MainQueue::waitForWork(std::chrono::milliseconds safetyLimit) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, safetyLimit, [this] { return !work_.empty(); });
}

bool MainQueue::isCurrent() const {
    std::lock_guard lock(mutex_);
    return runner_ == std::this_thread::get_id();
}

std::optional<std::function<void()>> MainQueue::next(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) {
        posted_.wait(lock, [this] { return stopRequested_ || !work_.empty(); });
        if (stopRequested_) {
            return std::nullopt;
        }
    }
    if (work_.empty()) {
        return std::nullopt;
    }
    auto work = std::move(work_.front());
    work_.pop_front();
    return work;
}

}  // namespace platform::concurrency
