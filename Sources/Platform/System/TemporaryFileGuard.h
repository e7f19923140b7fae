#pragma once

#include <filesystem>

namespace platform::system {

// Removes a temporary file when it goes out of scope unless it was kept, so that no failure
// on the way leaves the file behind.
class TemporaryFileGuard {
  public:
    explicit TemporaryFileGuard(std::filesystem::path file);
    ~TemporaryFileGuard();
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

    const std::filesystem::path& path() const { return file_; }
    // The file outlives the guard.
    void keep() { kept_ = true; }

  private:
    std::filesystem::path file_;
    bool kept_ = false;
};

}  // namespace platform::system
