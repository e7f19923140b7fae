#pragma once

#include <filesystem>
#include <utility>

#include "Platform/Desktop/Workspace/FileOpener.h"
#include "Platform/Log/UnifiedLog.h"

namespace platform::workspace {

// Opens files and folders through GIO, as "gio open" does, and points at a file through the
// freedesktop file-manager interface (org.freedesktop.FileManager1.ShowItems on the session
// bus); without a file manager that answers there, it opens the file's folder instead.
class GioFileOpener final : public FileOpener {
  public:
    explicit GioFileOpener(log::Logger log = log::Logger("platform.desktop", "workspace"))
        : log_(std::move(log)) {}

    bool revealFile(const std::filesystem::path& file) override;
    bool openFolder(const std::filesystem::path& folder) override;
    bool openFile(const std::filesystem::path& file) override;
    // The name of the default application for "inode/directory".
    std::string fileManagerName() override;

  private:
    // Hands a local path to the default handler of its content.
    bool launchDefault(const std::filesystem::path& path);

    log::Logger log_;
};

}  // namespace platform::workspace
