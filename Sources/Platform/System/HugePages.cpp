#include "Platform/System/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform::system {

void adviseHugePages(void* start, std::size_t bytes) {
    constexpr std::uintptr_t hugePage = hugePageBytes;
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (address + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (address + bytes) & ~(hugePage - 1);
    if (end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

}  // namespace platform::system
