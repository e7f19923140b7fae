/*
 * Takes a folder's flock in the constructor and ends in one of three states; the descriptor is
 * kept only when the lock was taken, and the destructor then closes it.
 */
#include "Platform/Files/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform::files {

FolderLock::FolderLock(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        failure_ = std::generic_category().message(errno);
        return;
    }
    int result = -1;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // The close below may overwrite errno, so the reason is saved first.
        const int refused = errno;
        ::close(descriptor);
        if (refused == EWOULDBLOCK) {
            state_ = State::heldByAnother;
        } else {
            failure_ = std::generic_category().message(refused);
        }
        return;
    }
    // Stored only now, so that after either failure held() and the destructor still see -1.
    descriptor_ = descriptor;
    state_ = State::held;
}

FolderLock::~FolderLock() {
    if (descriptor_ >= 0) {
        // Closing the only descriptor of the open description lets the lock go.
        ::close(descriptor_);
    }
}

}  // namespace platform::files
