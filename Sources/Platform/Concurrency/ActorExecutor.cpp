/*
 * Lends the actor to one thread at a time. Nested entries by the owner only raise a depth count,
 * so the outermost leave frees it. Each release wakes all waiters, since only the one holding the
 * served ticket can proceed.
 */
#include "Platform/Concurrency/ActorExecutor.h"

namespace platform::concurrency {

void ActorExecutor::enter() {
    {
        std::lock_guard lock(mutex_);
        if (owner_ == std::this_thread::get_id()) {
            ++depth_;
            return;
        }
    }
    acquire(1);
}

void ActorExecutor::leave() {
    {
        std::lock_guard lock(mutex_);
        if (--depth_ > 0) {
            return;
        }
        owner_.reset();
    }
    turnChanged_.notify_all();
}

void ActorExecutor::acquire(std::size_t depth) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    turnChanged_.wait(lock, [&] { return !owner_ && servingTicket_ == ticket; });
    // Advancing at the start is enough: the next ticket still waits for owner_ to clear.
    ++servingTicket_;
    owner_ = std::this_thread::get_id();
    depth_ = depth;
}

std::size_t ActorExecutor::releaseAll() {
    std::size_t depth = 0;
    {
        std::lock_guard lock(mutex_);
        if (owner_ != std::this_thread::get_id()) {
            return 0;
        }
        depth = std::exchange(depth_, 0);
        owner_.reset();
    }
    turnChanged_.notify_all();
    return depth;
}

}  // namespace platform::concurrency
