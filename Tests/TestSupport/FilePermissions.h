#pragma once

// The permission bits of files and folders, their owner, and the umask they are made under.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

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
