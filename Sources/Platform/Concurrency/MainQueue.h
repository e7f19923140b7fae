#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::concurrency {

// The run loop of the application's main thread: work posted from any thread runs on the
// thread that runs the loop, one item at a time, in the order posted. User-interface state and
// the owners of the kit's components live there; components that report to their owner post
// to the queue they were given.
//
// The application runs the loop with run() on its main thread. A test instead runs what has
// been posted with runUntilIdle() on its own thread, at the points it chooses.
class MainQueue {
  public:
    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // Posts `work` to run on the loop after the work posted before it. Never blocks and never
    // runs the work on the calling thread, even when that thread runs the loop.
    void async(std::function<void()> work);

    // Runs posted work on the calling thread, waiting for more when there is none, until
    // stop() is called; work posted meanwhile stays for a later run. What a work item throws
    // leaves run() (the item is gone; the rest stays posted).
    void run();
    // Makes run() return once the item in progress, if any, has finished. May be called from
    // any thread and from the work itself.
    void stop();

    // For tests: runs on the calling thread everything posted, including what that work
    // posts, until nothing is left; returns how many items ran. What an item throws leaves
    // the call like run().
    std::size_t runUntilIdle();
    // For tests: blocks until work is posted (answering true at once when some is waiting),
    // or answers false once `safetyLimit` of real time has passed, so that a faulty test
    // fails instead of hanging.
    bool waitForWork(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

    // Whether the calling thread is running the loop (inside run() or runUntilIdle()).
    bool isCurrent() const;

  private:
    // Takes the next item, waiting for one when `wait` is set; none when there is none or
    // the loop was stopped.
    std::optional<std::function<void()>> next(bool wait);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
    bool stopRequested_ = false;
    std::optional<std::thread::id> runner_;
};

}  // namespace platform::concurrency
