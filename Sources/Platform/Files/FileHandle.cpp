/*
 * Wraps a POSIX descriptor that one handle owns at a time; -1 marks a handle that owns none. The
 * factories open through openFile, and read and write loop over partial transfers, moving the file
 * offset that seekToEnd and truncate also set. Failures are thrown as file errors built from
 * errno, except that the destructor drops what closing reports, so a writer calls close to learn
 * of it.
 */
#include "Platform/Files/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "Platform/Files/FileError.h"

namespace platform::files {

namespace {

int openFile(const std::filesystem::path& path, int flags, FileAccess access,
             mode_t permissions = 0) {
    int descriptor = -1;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started later by exec; the permissions
        // matter only with O_CREAT. An open interrupted by a signal is repeated.
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC, permissions);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        throw fileError(lastSystemError(), path, access);
    }
    return descriptor;
}

}  // namespace

FileHandle FileHandle::forReading(const std::filesystem::path& path) {
    return FileHandle(openFile(path, O_RDONLY, FileAccess::reading), path);
}

// Neither creates nor empties: the file must exist, and writing starts at offset 0 over the old
// bytes unless seekToEnd or truncate comes first.
FileHandle FileHandle::forWriting(const std::filesystem::path& path) {
    return FileHandle(openFile(path, O_WRONLY, FileAccess::writing), path);
}

FileHandle FileHandle::forCreating(const std::filesystem::path& path, FileProtection protection) {
    const bool ownerOnly = protection == FileProtection::ownerOnly;
    // The kernel takes the umask off the mode it is given, so a standard file gets exactly
    // what any program's new file gets.
    FileHandle file(
        openFile(path, O_WRONLY | O_CREAT | O_EXCL, FileAccess::writing, ownerOnly ? 0600 : 0666),
        path);
    // A umask can only take bits away: one that took the owner's own (0277, say) would leave a
    // file its owner cannot write again.
    if (ownerOnly && ::fchmod(file.descriptor_, 0600) != 0) {
        // Saved first, because unlink may change errno. The descriptor closes as the exception
        // destroys the handle.
        const auto error = lastSystemError();
        ::unlink(path.c_str());
        throw fileError(error, path, FileAccess::writing);
    }
    return file;
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::string FileHandle::read(std::size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(read(std::span<char>(bytes)));
    return bytes;
}

std::size_t FileHandle::read(std::span<char> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // The kernel may deliver less than asked: for a buffer of 10, a read of 4 is followed by a
        // request for 6.
        const auto got = ::read(descriptor_, buffer.data() + filled, buffer.size() - filled);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw fileError(lastSystemError(), path_, FileAccess::reading);
        }
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

void FileHandle::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A short write leaves the rest for the next pass; if that fails, the earlier part is
        // already in the file.
        const auto written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw fileError(lastSystemError(), path_, FileAccess::writing);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::uint64_t FileHandle::seekToEnd() {
    const auto offset = ::lseek(descriptor_, 0, SEEK_END);
    if (offset < 0) {
        throw fileError(lastSystemError(), path_, FileAccess::writing);
    }
    return static_cast<std::uint64_t>(offset);
}

void FileHandle::truncate(std::uint64_t length) {
    const auto offset = static_cast<off_t>(length);
    // ftruncate leaves the offset alone; after cutting 100 bytes to 10, a write still at 100 would
    // leave a gap of zeros.
    if (::ftruncate(descriptor_, offset) != 0 || ::lseek(descriptor_, offset, SEEK_SET) < 0) {
        throw fileError(lastSystemError(), path_, FileAccess::writing);
    }
}

void FileHandle::synchronize() {
    int result = 0;
    do {
        result = ::fsync(descriptor_);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        throw fileError(lastSystemError(), path_, FileAccess::writing);
    }
}

void FileHandle::close() {
    if (descriptor_ < 0) {
        return;
    }
    // The descriptor is given up before closing, so that after a failure the destructor can't
    // close a number since reused. Linux frees it even on EINTR, so closing is then neither
    // repeated nor reported.
    if (::close(std::exchange(descriptor_, -1)) != 0 && errno != EINTR) {
        throw fileError(lastSystemError(), path_, FileAccess::writing);
    }
}

}  // namespace platform::files
