#include "Platform/Files/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <system_error>

#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileError.h"
#include "Platform/Files/FileHandle.h"
#include "Platform/System/HugePages.h"
#include "Platform/System/UUID.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

FileType typeOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileType::regular;
    }
    if (S_ISDIR(mode)) {
        return FileType::directory;
    }
    if (S_ISLNK(mode)) {
        return FileType::symbolicLink;
    }
    return FileType::other;
}

bool itemExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A name beside `path` that nothing is likely to have.
fs::path siblingTemporaryName(const fs::path& path) {
    return path.string() + ".tmp-" + platform::system::UUID::random().uuidString();
}

// A new, empty file beside `path` for writing its replacement, with the protection's
// permissions from the start: made with the mode it keeps rather than changed afterwards, so
// that the umask applies to a standard file as to any other new file, and an owner-only one is
// never readable by others, even empty.
FileHandle makeSiblingTemporary(const fs::path& path, FileProtection protection,
                                fs::path& temporaryPath) {
    constexpr int attempts = 100;
    for (int attempt = 1;; ++attempt) {
        auto candidate = siblingTemporaryName(path);
        try {
            auto file = FileHandle::forCreating(candidate, protection);
            temporaryPath = std::move(candidate);
            return file;
        } catch (const Error& failure) {
            const auto& cause = failure.underlyingError();
            if (!cause) {
                throw;
            }
            // Another writer's temporary under the same name: try another name.
            if (cause->code() == EEXIST && attempt < attempts) {
                continue;
            }
            // Reported for the file being written, as any other failure of the write.
            throw fileError({static_cast<int>(cause->code()), std::generic_category()}, path,
                            FileAccess::writing);
        }
    }
}

// Makes a rename within the folder of `path` durable. The new contents are already safe, and a
// crash before this only leaves the old file in place, so a failure here is no reason to
// report the write as failed.
void synchronizeFolderOf(const fs::path& path) {
    const auto folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    while (::fsync(descriptor) != 0 && errno == EINTR) {
    }
    ::close(descriptor);
}

void moveAcrossVolumes(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        fs::remove_all(to, error);
        throw fileError(error, to, FileAccess::writing);
    }
    fs::remove_all(from, error);
    if (error) {
        throw fileError(error, from, FileAccess::writing);
    }
}

}  // namespace

bool fileExists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

bool isDirectory(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

FileAttributes attributesOfItem(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        throw fileError(lastSystemError(), path, FileAccess::reading);
    }
    FileAttributes attributes;
    attributes.type = typeOf(info.st_mode);
    if (attributes.type == FileType::regular || attributes.type == FileType::symbolicLink) {
        attributes.size = static_cast<std::int64_t>(info.st_size);
        // st_blocks counts 512-byte units whatever the file system's block size.
        attributes.allocatedSize = static_cast<std::int64_t>(info.st_blocks) * 512;
    }
    attributes.modificationDate =
        time::Clock::TimePoint(std::chrono::duration_cast<time::Clock::TimePoint::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return attributes;
}

std::int64_t fileSize(const fs::path& path) {
    const auto attributes = attributesOfItem(path);
    if (!attributes.size) {
        throw cocoaError(
            CocoaErrorCode::fileReadUnknown,
            {.localizedDescription = "\"" + path.string() + "\" has no size", .filePath = path});
    }
    return *attributes.size;
}

void createDirectory(const fs::path& path, bool intermediates, FileProtection protection) {
    const mode_t mode = protection == FileProtection::ownerOnly ? 0700 : 0777;
    std::error_code error;
    bool made = false;
    if (intermediates) {
        // Something other than a folder in the way is reported as existing, whatever
        // the system call would say about it.
        if (itemExists(path) && !isDirectory(path)) {
            error = std::make_error_code(std::errc::file_exists);
        } else if (!isDirectory(path)) {
            // The folders above it get what any new folder gets; only the folder asked for
            // is made with the protection.
            const auto folder = path.has_filename() ? path : path.parent_path();
            if (folder.has_parent_path()) {
                fs::create_directories(folder.parent_path(), error);
            }
            if (!error) {
                made = ::mkdir(folder.c_str(), mode) == 0;
                // Made meanwhile by someone else: there, as asked.
                if (!made && errno != EEXIST) {
                    error = lastSystemError();
                }
            }
        }
    } else if (::mkdir(path.c_str(), mode) != 0) {
        error = lastSystemError();
    } else {
        made = true;
    }
    if (error) {
        throw fileError(error, path, FileAccess::writing);
    }
    // Set whole before anything is put in it, since a umask such as 0277 would have taken the
    // owner's own bits.
    if (made && protection == FileProtection::ownerOnly && ::chmod(path.c_str(), 0700) != 0) {
        throw fileError(lastSystemError(), path, FileAccess::writing);
    }
}

bool createFile(const fs::path& path, std::string_view contents, FileProtection protection) {
    try {
        writeAtomically(path, contents, protection);
        return true;
    } catch (const Error&) {
        return false;
    }
}

void writeAtomically(const fs::path& path, std::string_view bytes, FileProtection protection) {
    fs::path temporaryPath;
    try {
        auto file = makeSiblingTemporary(path, protection, temporaryPath);
        file.write(bytes);
        // The new contents must be on the device before the rename is: a file system may
        // write the rename first, and a crash in between would then leave an empty file
        // where the old one was.
        file.synchronize();
        file.close();
        if (::rename(temporaryPath.c_str(), path.c_str()) != 0) {
            throw fileError(lastSystemError(), path, FileAccess::writing);
        }
    } catch (...) {
        if (!temporaryPath.empty()) {
            ::unlink(temporaryPath.c_str());
        }
        throw;
    }
    synchronizeFolderOf(path);
}

std::string readContents(const fs::path& path) {
    auto file = FileHandle::forReading(path);
    // The buffer starts one byte longer than the file, so that a file of tens of megabytes (a
    // model's tables) is read straight into it in one pass, in memory asked for as huge pages,
    // and is not copied again each time a growing buffer moves into fresh memory, which costs a
    // page fault per 4 KiB. A file whose size is unknown (0 for most special files) or that
    // grows meanwhile is still read to its end, the buffer doubling as it fills.
    struct stat info {};
    const bool sized = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    std::size_t capacity = sized ? static_cast<std::size_t>(info.st_size) + 1 : std::size_t{4096};
    std::string contents;
    contents.reserve(capacity);
    platform::system::adviseHugePages(contents.data(), contents.capacity());
    std::size_t length = 0;
    for (;;) {
        contents.resize(capacity);
        const auto room = capacity - length;
        const auto got = file.read(std::span<char>(contents.data() + length, room));
        length += got;
        if (got < room) {
            contents.resize(length);
            return contents;
        }
        capacity *= 2;
    }
}

std::string readUTF8Contents(const fs::path& path) {
    std::string contents = readContents(path);
    if (!text::isWellFormedUTF8(contents)) {
        throw cocoaError(
            CocoaErrorCode::fileReadInapplicableStringEncoding,
            {.localizedDescription = "\"" + path.string() + "\" could not be read as UTF-8 text",
             .filePath = path});
    }
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(contents).starts_with(byteOrderMark)) {
        contents.erase(0, byteOrderMark.size());
    }
    return contents;
}

void moveItem(const fs::path& from, const fs::path& to) {
    if (!itemExists(from)) {
        throw fileError(std::make_error_code(std::errc::no_such_file_or_directory), from,
                        FileAccess::writing);
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    const auto error = lastSystemError();
    if (error.value() == EXDEV) {
        if (itemExists(to)) {
            throw fileError(std::make_error_code(std::errc::file_exists), to, FileAccess::writing);
        }
        moveAcrossVolumes(from, to);
        return;
    }
    throw fileError(error, error.value() == EEXIST ? to : from, FileAccess::writing);
}

void copyItem(const fs::path& from, const fs::path& to) {
    if (!itemExists(from)) {
        throw fileError(std::make_error_code(std::errc::no_such_file_or_directory), from,
                        FileAccess::reading);
    }
    if (itemExists(to)) {
        throw fileError(std::make_error_code(std::errc::file_exists), to, FileAccess::writing);
    }
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        throw fileError(error, to, FileAccess::writing);
    }
}

std::vector<fs::path> contentsOfDirectory(const fs::path& path) {
    std::error_code error;
    fs::directory_iterator iterator(path, error);
    std::vector<fs::path> contents;
    for (; !error && iterator != fs::directory_iterator(); iterator.increment(error)) {
        contents.push_back(iterator->path());
    }
    if (error) {
        throw fileError(error, path, FileAccess::reading);
    }
    return contents;
}

void removeItem(const fs::path& path) {
    if (!itemExists(path)) {
        throw fileError(std::make_error_code(std::errc::no_such_file_or_directory), path,
                        FileAccess::writing);
    }
    removeItemIfPresent(path);
}

bool removeItemIfPresent(const fs::path& path) {
    std::error_code error;
    const auto removed = fs::remove_all(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw fileError(error, path, FileAccess::writing);
    }
    return removed > 0;
}

fs::path resolvingSymlinks(const fs::path& path) {
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

std::optional<DirectoryEnumerator> DirectoryEnumerator::make(const fs::path& root) {
    std::error_code error;
    fs::recursive_directory_iterator iterator(root, fs::directory_options::skip_permission_denied,
                                              error);
    if (error) {
        return std::nullopt;
    }
    return DirectoryEnumerator(std::move(iterator));
}

std::optional<fs::path> DirectoryEnumerator::next() {
    if (started_ && iterator_ != fs::recursive_directory_iterator()) {
        std::error_code error;
        iterator_.increment(error);
        if (error) {
            iterator_ = fs::recursive_directory_iterator();
        }
    }
    started_ = true;
    if (iterator_ == fs::recursive_directory_iterator()) {
        return std::nullopt;
    }
    return iterator_->path();
}

void DirectoryEnumerator::skipDescendants() {
    if (iterator_ != fs::recursive_directory_iterator()) {
        iterator_.disable_recursion_pending();
    }
}

}  // namespace platform::files
