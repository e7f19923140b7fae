#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace platform::concurrency {

// The executor an actor object holds: its isolated calls run one at a time, in the order
// they arrive.
//
// An isolated call may call further isolated methods of the same actor on its own thread.
// When it has to wait on child work that may itself call into the actor, it waits inside
// suspendIsolation(), which lets other calls in meanwhile and takes the actor back before
// returning, just as an actor method gives up the actor while it awaits. State read before
// a suspension may have changed after it.
class ActorExecutor {
  public:
    ActorExecutor() = default;
    ActorExecutor(const ActorExecutor&) = delete;
    ActorExecutor& operator=(const ActorExecutor&) = delete;

    template <typename Body>
    decltype(auto) isolated(Body&& body) {
        const Isolation isolation(*this);
        return std::invoke(std::forward<Body>(body));
    }

    // Runs `body` with the actor released when the calling thread holds it, and holds it
    // again afterwards, also when `body` throws. On a thread that does not hold the actor,
    // simply runs `body`.
    template <typename Body>
    decltype(auto) suspendIsolation(Body&& body) {
        const Suspension suspension(*this);
        return std::invoke(std::forward<Body>(body));
    }

  private:
    class Isolation {
      public:
        explicit Isolation(ActorExecutor& executor) : executor_(executor) { executor_.enter(); }
        ~Isolation() { executor_.leave(); }
        Isolation(const Isolation&) = delete;
        Isolation& operator=(const Isolation&) = delete;

      private:
        ActorExecutor& executor_;
    };

    class Suspension {
      public:
        explicit Suspension(ActorExecutor& executor)
            : executor_(executor), heldDepth_(executor.releaseAll()) {}
        ~Suspension() {
            if (heldDepth_ > 0) {
                executor_.acquire(heldDepth_);
            }
        }
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

      private:
        ActorExecutor& executor_;
        std::size_t heldDepth_;
    };

    void enter();
    void leave();
    void acquire(std::size_t depth);
    // Gives the actor up entirely when this thread holds it and returns how deeply it was
    // held, or 0 when it was not held here.
    std::size_t releaseAll();

    std::mutex mutex_;
    std::condition_variable turnChanged_;
    std::optional<std::thread::id> owner_;
    std::size_t depth_ = 0;
    // Tickets hand the actor to waiting callers first come, first served.
    std::uint64_t nextTicket_ = 0;
    std::uint64_t servingTicket_ = 0;
};

}  // namespace platform::concurrency
