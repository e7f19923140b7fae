/*
 * Makes, parses and prints 16-byte identifiers. Parsing and printing walk the bytes in the same
 * order and put hyphens before the same byte indexes, so printed text parses back to an equal
 * identifier.
 */
#include "Platform/System/UUID.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace platform::system {

UUID UUID::random() {
    std::array<std::uint8_t, 16> bytes{};
    // RAND_bytes returns 1 only on success; after any other result the array must not be used as
    // an identifier.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("The system's random source is not available");
    }
    // The high half of the byte is replaced and the low half stays random: 0xA7 becomes 0x47.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits are fixed: 0xF3 becomes 0xB3.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return UUID(bytes);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    // 32 digits and 4 hyphens make 36, exactly what the loop reads, so its indexing needs no
    // further bounds checks.
    if (text.size() != 36) {
        return std::nullopt;
    }
    const auto digitValue = [](char digit) -> int {
        if (digit >= '0' && digit <= '9') {
            return digit - '0';
        }
        if (digit >= 'A' && digit <= 'F') {
            return digit - 'A' + 10;
        }
        if (digit >= 'a' && digit <= 'f') {
            return digit - 'a' + 10;
        }
        return -1;
    };
    std::array<std::uint8_t, 16> bytes{};
    std::size_t position = 0;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Two digits a byte put these hyphens after 8, 12, 16 and 20 digits.
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            if (text[position++] != '-') {
                return std::nullopt;
            }
        }
        const int high = digitValue(text[position++]);
        const int low = digitValue(text[position++]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[index] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes_.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes_[index] >> 4]);
        text.push_back(digits[bytes_[index] & 0x0F]);
    }
    return text;
}

}  // namespace platform::system
