#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform::system {

// A universally unique identifier.
class UUID {
  public:
    // A fresh random (version 4) identifier from the system's secure random source.
    static UUID random();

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
