#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace sonavex {

// Lets one operation of a stream run at a time, handing the turn to waiting operations first
// in, first out: a releasing operation passes the slot straight to the first waiter.
//
// Cancellation is the platform's task cancellation of the calling thread. A task cancelled
// before it asks, or while it waits, gets CancellationError and gives up its place; the other
// waiters keep their order. A task handed the slot keeps it even if it is cancelled a moment
// later: it must look for itself and release the slot.
class DovetoneOperationSlot {
  public:
    DovetoneOperationSlot() = default;
    DovetoneOperationSlot(const DovetoneOperationSlot&) = delete;
    DovetoneOperationSlot& operator=(const DovetoneOperationSlot&) = delete;

    // Takes the slot, waiting behind the operations that asked before.
    void acquire();
    // Hands the slot to the first waiter, or frees it.
    void release();
    // Operations waiting for the slot.
    std::size_t waitingCount() const;

  private:
    struct Waiter {
        bool handed = false;
    };

    mutable std::mutex mutex_;
    std::condition_variable_any turnChanged_;
    bool operationInProgress_ = false;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

// Holds the slot for a scope: takes it on creation and releases it when the scope ends.
class DovetoneOperationTurn {
  public:
    explicit DovetoneOperationTurn(DovetoneOperationSlot& slot) : slot_(slot) { slot_.acquire(); }
    ~DovetoneOperationTurn() { slot_.release(); }
    DovetoneOperationTurn(const DovetoneOperationTurn&) = delete;
    DovetoneOperationTurn& operator=(const DovetoneOperationTurn&) = delete;

  private:
    DovetoneOperationSlot& slot_;
};

}  // namespace sonavex
