#include "Platform/System/PagePopulation.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "Platform/System/HugePages.h"

namespace platform::system {

void populatePagesForWriting(void* start, std::size_t bytes) {
    if (bytes < populatedAtLeast) {
        return;
    }
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The whole pages that hold the range: its first and last pages are part of the same
    // mapping, and populating changes no byte of what they already hold.
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = address & ~(page - 1);
    const std::uintptr_t end = (address + bytes + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

std::string populatedCopy(std::string_view text) {
    std::string copy;
    copy.reserve(text.size());
    populatePagesForWriting(copy.data(), text.size());
    copy.assign(text);
    return copy;
}

void supplyRoomForWriting(std::string& buffer, std::size_t bytes) {
    buffer.reserve(buffer.size() + bytes + (bytes >= hugePageBytes ? hugePageBytes : 0));
    adviseHugePages(buffer.data(), buffer.capacity());
    populatePagesForWriting(buffer.data() + buffer.size(), bytes);
}

}  // namespace platform::system
