#pragma once

#include <optional>
#include <stdexcept>
#include <stop_token>

namespace platform::concurrency {

// Thrown by checkCancellation() when the current task has been asked to stop.
class CancellationError : public std::runtime_error {
  public:
    CancellationError();
};

// The cancellation token of the task running on this thread; a token that can never be
// cancelled when the thread runs no task.
std::stop_token currentCancellationToken();

// Whether the task running on this thread has been asked to stop. Engine code polls this
// between units of work, the way a cooperative task checks for cancellation.
bool isCurrentTaskCancelled();

// Throws CancellationError when the current task has been asked to stop.
void checkCancellation();

// Makes `token` the current task's token on this thread while the scope lives, and
// restores the previous one afterwards. Task threads open one around their body.
class CancellationScope {
  public:
    explicit CancellationScope(std::stop_token token);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

  private:
    std::stop_token previous_;
};

// A stop source for child work that also stops when the task that created it is
// cancelled, so that cancelling a parent reaches every child it started.
class ChildCancellation {
  public:
    // Follows the cancellation of the task running on the calling thread.
    ChildCancellation();
    ChildCancellation(const ChildCancellation&) = delete;
    ChildCancellation& operator=(const ChildCancellation&) = delete;

    std::stop_token token() const { return source_.get_token(); }
    void cancel() { source_.request_stop(); }
    bool isCancelled() const { return source_.stop_requested(); }

  private:
    struct ForwardStop {
        std::stop_source target;
        void operator()() noexcept { target.request_stop(); }
    };

    std::stop_source source_;
    std::optional<std::stop_callback<ForwardStop>> parentLink_;
};

}  // namespace platform::concurrency
