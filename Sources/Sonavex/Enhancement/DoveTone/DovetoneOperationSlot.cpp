/*
 * Grants a single turn under one mutex: acquire takes a free slot or queues a shared Waiter, and
 * release marks the front Waiter as handed and wakes the sleepers.
 */
#include "Sonavex/Enhancement/DoveTone/DovetoneOperationSlot.h"

#include <algorithm>

#include "Platform/Concurrency/Cancellation.h"

namespace sonavex {

void DovetoneOperationSlot::acquire() {
    platform::concurrency::checkCancellation();
    std::unique_lock lock(mutex_);
    if (!operationInProgress_) {
        operationInProgress_ = true;
        return;
    }
    const auto waiter = std::make_shared<Waiter>();
    waiters_.push_back(waiter);
    turnChanged_.wait(lock, platform::concurrency::currentCancellationToken(),
                      [&] { return waiter->handed; });
    if (waiter->handed) {
        return;
    }
    // Only a wait ended by cancellation without a hand-over gets here, and its Waiter may stand
    // anywhere in the queue.
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), waiter));
    throw platform::concurrency::CancellationError();
}

void DovetoneOperationSlot::release() {
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) {
            operationInProgress_ = false;
            return;
        }
        // operationInProgress_ stays true during the hand-over, so a newcomer can't slip in before
        // the woken waiter.
        waiters_.front()->handed = true;
        waiters_.pop_front();
    }
    // All waiters share one condition variable, so waking just one could wake the wrong one.
    turnChanged_.notify_all();
}

std::size_t DovetoneOperationSlot::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

}  // namespace sonavex
