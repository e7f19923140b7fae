#pragma once

#include <filesystem>
#include <string>

namespace platform::files {

// An advisory lock on a folder (flock), which one holder has at a time: among every process and
// every object of one process that takes it on the same folder, the first holds it until the
// object goes or its process ends in any way, a crash included. It keeps out only those that
// take it too.
class FolderLock {
  public:
    enum class State {
        // This object holds the lock.
        held,
        // Another object, of this process or another, holds it.
        heldByAnother,
        // No one can be told from another: the folder cannot be opened, or the file system
        // keeps no locks (failure() says why).
        cannotLock,
    };

    // Takes the lock when no one holds it, without waiting; holds nothing when someone does or
    // the folder cannot be locked.
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return descriptor_ >= 0; }
    State state() const { return state_; }
    // Why the folder cannot be locked, in the system's words; empty unless cannotLock.
    const std::string& failure() const { return failure_; }

  private:
    int descriptor_ = -1;
    State state_ = State::cannotLock;
    std::string failure_;
};

}  // namespace platform::files
