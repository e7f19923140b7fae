#pragma once

#include <condition_variable>
#include <mutex>

#include "Platform/Concurrency/Cancellation.h"

namespace concurrencytests {

// Blocks until the current task is cancelled: a child that only ends when told to.
inline void waitForCancellation() {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, platform::concurrency::currentCancellationToken(), [] { return false; });
}

}  // namespace concurrencytests
