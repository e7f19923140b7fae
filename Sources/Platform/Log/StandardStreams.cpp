/*
 * Loops over write until the bytes are out or a call fails; the error number then becomes an
 * exception for standard error and is dropped for standard output.
 */
#include "Platform/Log/StandardStreams.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform::log {

namespace {

// Returns 0 on success or the errno of the failed write.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write may take fewer bytes than asked: after 3 of 10, the loop goes on with the last
        // 7.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

}  // namespace

void writeToStandardError(std::string_view bytes) {
    if (const int error = writeAll(STDERR_FILENO, bytes); error != 0) {
        throw std::system_error(error, std::generic_category(), "write to standard error");
    }
}

void writeToStandardOutput(std::string_view bytes) {
    writeAll(STDOUT_FILENO, bytes);
}

}  // namespace platform::log
