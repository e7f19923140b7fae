#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

// A universally unique identifier.
class UUID {
  public:
    // A fresh random (version 4) identifier from the system's secure random source.
    static UUID random();
    // The identifier a standard 36-character text names, in upper or lower case (hexadecimal
    // digits in groups of 8, 4, 4, 4 and 12 joined by "-"); none for any other text.
    static std::optional<UUID> fromString(std::string_view text);

    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    // The standard 36-character text in upper case, for instance
    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string uuidString() const;

    bool operator==(const UUID&) const = default;

  private:
    explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    std::array<std::uint8_t, 16> bytes_;
};

}  // namespace platform::system

// Identifiers are random, so their leading bytes already spread well.
template <>
struct std::hash<platform::system::UUID> {
    std::size_t operator()(const platform::system::UUID& uuid) const noexcept {
        std::size_t value = 0;
        for (std::size_t index = 0; index < sizeof(std::size_t); ++index) {
            value = value << 8 | uuid.bytes()[index];
        }
        return value;
    }
};
