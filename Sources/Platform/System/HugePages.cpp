#include "Platform/System/HugePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform::system {

namespace {

// Linux 6.1's advice to make a stretch a huge page at once, which the C library's headers may not
// name yet.
#ifdef MADV_COLLAPSE
constexpr int collapseAdvice = MADV_COLLAPSE;
#else
constexpr int collapseAdvice = 25;
#endif

}  // namespace

std::size_t systemPageBytes() {
    static const auto bytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

void adviseHugePages(void* start, std::size_t bytes) {
    constexpr std::uintptr_t hugePage = hugePageBytes;
    const std::uintptr_t page = systemPageBytes();
    // The system pages that hold the range belong to its mapping: a buffer whose mapping starts on
    // a huge page boundary, a few bytes of the allocator's before it, has its first huge page
    // advised too.
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = ((address & ~(page - 1)) + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = ((address + bytes + page - 1) & ~(page - 1)) & ~(hugePage - 1);
    if (end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

void makeHugePageStartingWith(void* start) {
    constexpr std::uintptr_t hugePage = hugePageBytes;
    const std::uintptr_t page = systemPageBytes();
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    if ((address & (hugePage - 1)) < page) {
        ::madvise(reinterpret_cast<void*>(address & ~(hugePage - 1)), hugePage, collapseAdvice);
    }
}

}  // namespace platform::system
