#pragma once

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "Platform/Errors/Error.h"

namespace platform::files {

// What was being done when a file operation failed; the same system error maps to
// different Cocoa codes for reading and for writing.
enum class FileAccess { reading, writing };

// The Cocoa file error for a failed system call on `path`: the code the platform uses for
// that failure (a missing file is fileNoSuchFile when writing, fileReadNoSuchFile when
// reading; no permission, an existing file, a full disk and a read-only volume have codes
// of their own; anything else is fileReadUnknown or fileWriteUnknown), the path, a
// description naming it, and the POSIX error as the underlying error.
Error fileError(std::error_code code, const std::filesystem::path& path, FileAccess access);

// The error of the system call that failed last on this thread (errno).
inline std::error_code lastSystemError() {
    return {errno, std::generic_category()};
}

// Whether the error says that a file does not exist: the Cocoa codes fileNoSuchFile and
// fileReadNoSuchFile or the POSIX code ENOENT, on the error or anywhere in its chain.
bool isMissingFileError(const Error& error);

}  // namespace platform::files
