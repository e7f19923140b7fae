#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// Little-endian integers read in place from the compiled dictionary's files. The caller has
// checked that the bytes [offset, offset + width) lie inside the span. On a little-endian
// processor each is one load: the tokenizer reads several for every word it weighs.
namespace sonavex::JapaneseMecabBytes {

inline std::uint32_t unsigned32(std::span<const std::byte> bytes, std::size_t offset) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    } else {
        return static_cast<std::uint32_t>(bytes[offset]) |
               static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
               static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
    }
}

inline std::uint16_t unsigned16(std::span<const std::byte> bytes, std::size_t offset) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t value = 0;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    } else {
        return static_cast<std::uint16_t>(static_cast<std::uint16_t>(bytes[offset]) |
                                          static_cast<std::uint16_t>(bytes[offset + 1]) << 8);
    }
}

inline std::int32_t signed32(std::span<const std::byte> bytes, std::size_t offset) {
    return static_cast<std::int32_t>(unsigned32(bytes, offset));
}

inline std::int16_t signed16(std::span<const std::byte> bytes, std::size_t offset) {
    return static_cast<std::int16_t>(unsigned16(bytes, offset));
}

}  // namespace sonavex::JapaneseMecabBytes
