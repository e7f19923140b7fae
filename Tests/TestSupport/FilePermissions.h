#pragma once

// The permission bits of files and folders, their owner, their immutable attribute, and the
// umask they are made under.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// The item's permission bits (its mode less the type), without following a final link.
inline mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        throw std::runtime_error("cannot read the permissions of " + path.string());
    }
    return info.st_mode & 07777;
}

// The account that tests give items to when they need one of someone else's: "nobody".
inline constexpr uid_t kAnotherAccount = 65534;

// Makes the item (not what a link there points to) another account's; false when this process
// may not (only the superuser may give an item away).
inline bool giveToAnotherAccount(const std::filesystem::path& path) {
    return ::lchown(path.c_str(), kAnotherAccount, kAnotherAccount) == 0;
}

// Sets or clears the item's immutable attribute, as `chattr +i` and `chattr -i` do, without
// following a final link: an immutable file or folder can be neither changed, removed nor
// renamed, its permissions stay as they are, and a folder takes no item in and gives none up.
// False when this process or the file system may not (only a process with the right to, as the
// superuser has, may set it).
inline bool setImmutable(const std::filesystem::path& path, bool immutable) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
}

// Items made immutable for a test, made changeable again, the last first, when the object goes,
// so that the test's temporary folder can be removed. Declare it after that folder.
class ImmutableItems {
  public:
    ImmutableItems() = default;
    ~ImmutableItems() {
        for (auto item = items_.rbegin(); item != items_.rend(); ++item) {
            setImmutable(*item, false);
        }
    }
    ImmutableItems(const ImmutableItems&) = delete;
    ImmutableItems& operator=(const ImmutableItems&) = delete;

    // Makes the item immutable; false when it cannot be (see setImmutable).
    bool add(const std::filesystem::path& path) {
        if (!setImmutable(path, true)) {
            return false;
        }
        items_.push_back(path);
        return true;
    }

  private:
    std::vector<std::filesystem::path> items_;
};

// Sets the process's umask for the object's lifetime and restores the one before. The umask is
// the whole process's: set it before starting threads that make files, and let them finish
// before it ends.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t previous_;
};

}  // namespace testsupport
