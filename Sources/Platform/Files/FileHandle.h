#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Files/FileProtection.h"

namespace platform::files {

// An open file, read or written at its current offset. Failures throw platform file
// errors carrying the path. The file is closed when the handle goes away.
class FileHandle {
  public:
    // Opens an existing file.
    static FileHandle forReading(const std::filesystem::path& path);
    static FileHandle forWriting(const std::filesystem::path& path);
    // Creates a new, empty file for writing where nothing exists yet (an existing item is
    // fileWriteFileExists), with the protection's permissions from the moment it exists.
    static FileHandle forCreating(const std::filesystem::path& path, FileProtection protection);

    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    const std::filesystem::path& path() const { return path_; }

    // Up to `count` bytes from the current offset; fewer only at the end of the file.
    std::string read(std::size_t count);
    // Fills the buffer from the current offset and returns how many bytes it holds now;
    // fewer than its size only at the end of the file. Lets a reader reuse one buffer.
    std::size_t read(std::span<char> buffer);
    // Writes all the bytes at the current offset.
    void write(std::string_view bytes);
    // Moves to the end and returns the new offset.
    std::uint64_t seekToEnd();
    // Cuts (or extends) the file to `length` bytes and moves to that offset.
    void truncate(std::uint64_t length);
    // Waits until what was written has reached the storage device (fsync), so that it
    // survives a crash or a power loss from then on.
    void synchronize();
    // Closes the file, reporting a failure that closing found (a late write error).
    void close();

  private:
    FileHandle(int descriptor, std::filesystem::path path)
        : descriptor_(descriptor), path_(std::move(path)) {}

    int descriptor_ = -1;
    std::filesystem::path path_;
};

}  // namespace platform::files
