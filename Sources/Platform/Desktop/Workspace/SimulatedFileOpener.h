#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Desktop/Workspace/FileOpener.h"

namespace platform::workspace {

// A file opener for tests: it records each request, in order, as the action ("reveal",
// "folder", "file") and the path, and takes every one. Its file manager is called "Files"
// unless a test names it otherwise.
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
    std::string fileManagerName() override;
    void setFileManagerName(std::string name);

    std::vector<Request> requests() const;

  private:
    bool record(std::string action, const std::filesystem::path& path);

    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::string fileManagerName_ = "Files";
};

}  // namespace platform::workspace
