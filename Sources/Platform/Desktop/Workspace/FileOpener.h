#pragma once

#include <filesystem>
#include <string>

namespace platform::workspace {

// Shows files and folders to the user with the desktop's own programs: the file manager for a
// folder or a file to point at, the default application for a file's content.
//
// Calls come from one thread at a time and never throw; each answers whether the desktop took
// the request (what is missing or unhandled is logged and shows nothing).
class FileOpener {
  public:
    virtual ~FileOpener() = default;

    // A file-manager window on the file's folder with the file selected.
    virtual bool revealFile(const std::filesystem::path& file) = 0;
    // The folder in the file manager.
    virtual bool openFolder(const std::filesystem::path& folder) = 0;
    // The file in the application the desktop chose for its kind of content.
    virtual bool openFile(const std::filesystem::path& file) = 0;

    // What the user calls the file manager: the name of the desktop's application for folders
    // ("Files", "Dolphin"...), or "Files" when it has none.
    virtual std::string fileManagerName() = 0;
};

}  // namespace platform::workspace
