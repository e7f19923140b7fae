#include "Platform/System/PagePopulation.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "Platform/System/HugePages.h"

namespace platform::system {

namespace {

// The bytes an allocator keeps beside a block it maps apart from its heap, its size and its
// alignment: a few words, rounded up well past them.
constexpr std::size_t allocatorBookkeeping = 64;

// The room of at least `bytes` that the allocator maps as a whole number of huge pages.
std::size_t wholeHugePagesOfRoom(std::size_t bytes) {
    const std::size_t hugePages =
        (bytes + allocatorBookkeeping + hugePageBytes - 1) / hugePageBytes;
    return hugePages * hugePageBytes - allocatorBookkeeping;
}

}  // namespace

void populatePagesForWriting(void* start, std::size_t bytes) {
    if (bytes < populatedAtLeast) {
        return;
    }
    const std::uintptr_t page = systemPageBytes();
    // The whole pages that hold the range: its first and last pages are part of the same
    // mapping, and populating changes no byte of what they already hold.
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = address & ~(page - 1);
    const std::uintptr_t end = (address + bytes + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

std::string populatedCopy(std::string_view text) {
    std::string copy;
    reserveRoom(copy, text.size());
    populatePagesForWriting(copy.data(), text.size());
    copy.assign(text);
    return copy;
}

void reserveRoom(std::string& buffer, std::size_t capacity) {
    if (capacity < hugePageBytes / 4) {
        buffer.reserve(capacity);
        return;
    }
    const std::size_t reaching = capacity + (capacity >= hugePageBytes ? hugePageBytes : 0);
    const bool madeAnew = reaching > buffer.capacity();
    if (madeAnew) {
        // A string grows at least twofold at once: the room is rounded from what it grows to.
        buffer.reserve(wholeHugePagesOfRoom(std::max(reaching, 2 * buffer.capacity())));
    }
    adviseHugePages(buffer.data(), buffer.capacity());
    if (madeAnew) {
        makeHugePageStartingWith(buffer.data());
    }
}

void supplyRoomForWriting(std::string& buffer, std::size_t bytes) {
    reserveRoom(buffer, buffer.size() + bytes);
    populatePagesForWriting(buffer.data() + buffer.size(), bytes);
}

}  // namespace platform::system
