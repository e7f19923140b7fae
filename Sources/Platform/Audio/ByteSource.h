#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace platform::audio {

// Random-access bytes an audio file can be read from instead of a path: audio held in
// memory, or any store whose reads may fail part-way.
class ByteSource {
  public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t size() const = 0;
    // Copies the bytes from the offset on into the destination and returns how many were
    // copied (fewer than asked only at the end). Throws when the bytes cannot be read.
    virtual std::size_t read(std::uint64_t offset, std::span<std::byte> destination) = 0;
};

// Bytes held in memory.
class MemoryByteSource : public ByteSource {
  public:
    explicit MemoryByteSource(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::byte> destination) override;

  private:
    std::vector<std::byte> bytes_;
};

}  // namespace platform::audio
