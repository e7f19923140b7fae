#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "Platform/Concurrency/Cancellation.h"

namespace testsupport {

// Holds a scripted model's predictions until the test opens it, so that a test sees what
// arrives while a prediction runs. Closed from the start. A prediction on a task that is
// cancelled passes at once, so that a test that ends early never leaves a task stuck here.
class PredictionGate {
  public:
    // Called by the model: counts the arrival and waits while the gate is closed.
    void pass() {
        std::unique_lock lock(mutex_);
        ++arrivals_;
        changed_.notify_all();
        changed_.wait(lock, platform::concurrency::currentCancellationToken(),
                      [&] { return open_; });
    }

    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    // Blocks until at least `count` predictions have arrived; false after `safetyLimit`, so
    // that a faulty test fails instead of hanging.
    bool waitForArrivals(std::size_t count,
                         std::chrono::milliseconds safetyLimit = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, safetyLimit, [&] { return arrivals_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::size_t arrivals_ = 0;
    bool open_ = false;
};

}  // namespace testsupport
