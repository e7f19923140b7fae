#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Desktop/Workspace/FileOpener.h"

namespace platform::workspace {

// A file opener for tests: it records each request, in order, as the action ("reveal",
// "folder", "file") and the path, and takes every one.
class SimulatedFileOpener final : public FileOpener {
  public:
    struct Request {
        std::string action;
        std::filesystem::path path;
        bool operator==(const Request&) const = default;
    };

    bool revealFile(const std::filesystem::path& file) override;
    bool openFolder(const std::filesystem::path& folder) override;
    bool openFile(const std::filesystem::path& file) override;

    std::vector<Request> requests() const;

  private:
    bool record(std::string action, const std::filesystem::path& path);

    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

}  // namespace platform::workspace
