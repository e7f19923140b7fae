#pragma once

#include <filesystem>

namespace platform::files {

// An advisory lock on a folder (flock), which one holder has at a time: among every process and
// every object of one process that takes it on the same folder, the first holds it until the
// object goes or its process ends in any way, a crash included. It keeps out only those that
// take it too.
class FolderLock {
  public:
    // Takes the lock when no one holds it, without waiting; holds nothing when someone does or
    // the folder cannot be opened.
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return descriptor_ >= 0; }

  private:
    int descriptor_ = -1;
};

}  // namespace platform::files
