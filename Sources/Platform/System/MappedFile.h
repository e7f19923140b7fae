#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>

namespace platform::system {

// A file's contents mapped read-only into memory. Copies share one mapping, which is
// released when the last copy goes; the file itself may be deleted meanwhile.
class MappedFile {
  public:
    // Maps the whole file; throws the platform's file error for reading when it cannot be
    // opened or mapped. An empty file maps to no bytes.
    static MappedFile map(const std::filesystem::path& path);

    std::span<const std::byte> bytes() const;
    std::size_t size() const { return bytes().size(); }

    // Lets the system take the pages holding the bytes [offset, offset + length), and the
    // pages it mapped along with them, out of this process's resident memory; they are read
    // from the file again when next touched. A large file read piece by piece then keeps only
    // the piece being read resident. Bytes outside the mapping are ignored, and so is a
    // refusal, which only costs memory.
    void releaseResidentPages(std::size_t offset, std::size_t length) const;

  private:
    class Mapping;
    explicit MappedFile(std::shared_ptr<const Mapping> mapping) : mapping_(std::move(mapping)) {}

    std::shared_ptr<const Mapping> mapping_;
};

}  // namespace platform::system
