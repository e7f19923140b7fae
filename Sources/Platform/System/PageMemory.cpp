#include "Platform/System/PageMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <limits>
#include <new>

#include "Platform/System/HugePages.h"

namespace platform::system {

namespace {

constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

// Whole huge pages, one at least: a mapping of such a length is one the system may place on a
// huge-page boundary, so that huge pages back all of it rather than only the stretches inside.
std::size_t mappedBytes(std::size_t bytes) {
    return std::max<std::size_t>(1, (bytes + hugePageBytes - 1) / hugePageBytes) * hugePageBytes;
}

}  // namespace

void* allocatePages(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - hugePageBytes) {
        throw std::bad_alloc();
    }
    const std::size_t length = mappedBytes(bytes);
    void* start =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
        throw std::bad_alloc();
    }
    adviseHugePages(start, length);
    return start;
}

void releasePages(void* start, std::size_t bytes) noexcept {
    ::munmap(start, mappedBytes(bytes));
}

}  // namespace platform::system
