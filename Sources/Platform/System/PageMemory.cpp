#include "Platform/System/PageMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <new>

#include "Platform/System/HugePages.h"

namespace platform::system {

namespace {

// The asked bytes in whole system pages, one at least: all the mapping holds, so that nothing
// beyond them can ever become resident.
std::size_t mappedBytes(std::size_t bytes) {
    const std::size_t page = systemPageBytes();
    return bytes == 0 ? page : (bytes + page - 1) / page * page;
}

void* mapped(std::size_t length) {
    void* start =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return start;
}

// `length` bytes starting on a huge-page boundary: a stretch one huge page longer, less what
// lies before the boundary and after the length. Every whole huge page of the length then lies
// inside, and the rest stays in system pages.
void* hugePageAligned(std::size_t length) {
    const std::size_t reserved = length + hugePageBytes - systemPageBytes();
    auto* const stretch = static_cast<std::byte*>(mapped(reserved));
    const auto address = reinterpret_cast<std::uintptr_t>(stretch);
    const std::size_t head = ((address + hugePageBytes - 1) & ~(hugePageBytes - 1)) - address;
    if (head > 0) {
        ::munmap(stretch, head);
    }
    const std::size_t tail = reserved - head - length;
    if (tail > 0) {
        ::munmap(stretch + head + length, tail);
    }
    return stretch + head;
}

}  // namespace

void* allocatePages(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - 2 * hugePageBytes) {
        throw std::bad_alloc();
    }
    const std::size_t length = mappedBytes(bytes);
    if (length < hugePageBytes) {
        // No whole huge page fits: system pages only.
        return mapped(length);
    }
    void* start = hugePageAligned(length);
    adviseHugePages(start, length);
    return start;
}

void releasePages(void* start, std::size_t bytes) noexcept {
    ::munmap(start, mappedBytes(bytes));
}

}  // namespace platform::system
