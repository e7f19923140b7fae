#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Desktop/Workspace/FileOpener.h"

namespace platform::workspace {

// A file opener for tests: it records each request, in order, as the action ("reveal",
// "folder", "file") and the path, and takes every one unless the test says that nothing on the
// desktop opens files. Its file manager is called "Files" unless a test names it otherwise.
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
    // Whether a program of the desktop opens files and folders (at first one does); without
    // one, requests are still recorded, and refused.
    void setHandled(bool handled);

    std::vector<Request> requests() const;

  private:
    bool record(std::string action, const std::filesystem::path& path);

    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::string fileManagerName_ = "Files";
    bool handled_ = true;
};

}  // namespace platform::workspace
