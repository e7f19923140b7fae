/*
 * Serves reads from bytes held in memory, shortening those that run past the end.
 */
#include "Platform/Audio/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

std::size_t MemoryByteSource::read(std::uint64_t offset, std::span<std::byte> destination) {
    // Must come first: the unsigned subtraction below would wrap for an offset past the end.
    if (offset >= bytes_.size()) {
        return 0;
    }
    const auto count = std::min<std::uint64_t>(destination.size(), bytes_.size() - offset);
    std::memcpy(destination.data(), bytes_.data() + offset, count);
    return count;
}

}  // namespace platform::audio
