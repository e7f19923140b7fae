#pragma once

// Counts every allocation the program makes, for benchmarks that report how many a call needs.
// It replaces the global operator new and delete, so a program includes it in one source only.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<long> allocationCount{0};
// The largest single allocation since the program started or the value was last reset.
inline std::atomic<std::size_t> largestAllocation{0};

namespace counting {

// The replaced news allocate with malloc. Releasing through a function the compiler does not
// inline keeps it from pairing a new it can see with a bare free.
[[gnu::noinline]] void releaseMemory(void* memory) noexcept {
    std::free(memory);
}

void* countedAllocation(std::size_t size, std::size_t alignment) {
    bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    std::size_t largest = bench::largestAllocation.load(std::memory_order_relaxed);
    while (size > largest && !bench::largestAllocation.compare_exchange_weak(
                                 largest, size, std::memory_order_relaxed)) {
    }
    const std::size_t bytes = size == 0 ? 1 : size;
    void* memory =
        alignment <= alignof(std::max_align_t)
            ? std::malloc(bytes)
            : std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace counting

// The allocations `action` makes.
template <typename Action>
long allocationsDuring(Action&& action) {
    const long before = allocationCount.load();
    action();
    return allocationCount.load() - before;
}

}  // namespace bench

void* operator new(std::size_t size) {
    return bench::counting::countedAllocation(size, 0);
}
void* operator new[](std::size_t size) {
    return bench::counting::countedAllocation(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return bench::counting::countedAllocation(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return bench::counting::countedAllocation(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept {
    bench::counting::releaseMemory(memory);
}
void operator delete[](void* memory) noexcept {
    bench::counting::releaseMemory(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    bench::counting::releaseMemory(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    bench::counting::releaseMemory(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    bench::counting::releaseMemory(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    bench::counting::releaseMemory(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    bench::counting::releaseMemory(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    bench::counting::releaseMemory(memory);
}
