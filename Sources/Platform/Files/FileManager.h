#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Files/FileProtection.h"
#include "Platform/Time/Clock.h"

// File-system operations with failures reported as platform errors (see FileError.h)
// carrying the path. Paths are used as given; relative paths are relative to the working
// folder.
namespace platform::files {

enum class FileType { regular, directory, symbolicLink, other };

// What the file system knows about one item, read without following a final symbolic
// link.
struct FileAttributes {
    FileType type = FileType::other;
    // Bytes; present for regular files and symbolic links.
    std::optional<std::int64_t> size;
    // The bytes the file system has given the item, which a sparse file's holes do not take
    // and a small file rounds up to whole blocks; present where `size` is.
    std::optional<std::int64_t> allocatedSize;
    time::Clock::TimePoint modificationDate;
};

// Whether anything exists at the path, following symbolic links (a dangling link does not
// count).
bool fileExists(const std::filesystem::path& path);
// Whether a folder exists at the path, following symbolic links.
bool isDirectory(const std::filesystem::path& path);

// Throws when the item cannot be read (a missing item: fileReadNoSuchFile).
FileAttributes attributesOfItem(const std::filesystem::path& path);
// The size attribute of the item; throws like attributesOfItem.
std::int64_t fileSize(const std::filesystem::path& path);

// Creates a folder; with `intermediates`, also the missing folders above it, and an
// existing folder is then not a failure. The protection is the new folder's own; the missing
// folders above it are shared places and get the standard one, and a folder that already
// exists keeps its permissions (see restrictToOwner).
void createDirectory(const std::filesystem::path& path, bool intermediates = true,
                     FileProtection protection = FileProtection::standard);

// Creates a file holding `contents`, replacing a file already there, with the protection of a
// new file; answers whether it succeeded (the platform's own convenience reports no reason
// either).
bool createFile(const std::filesystem::path& path, std::string_view contents = {},
                FileProtection protection = FileProtection::standard);

// Writes the bytes to a new file beside the destination, flushes it to the storage device
// and renames it over the destination, so that readers see either the old or the whole new
// contents, and a crash at any point leaves one of the two, never an empty or partial file.
// The file is a new one with the given protection, whatever the permissions of the file it
// replaces; it is never readable by anyone the protection leaves out, not even while it is
// being written.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                     FileProtection protection = FileProtection::standard);

// Takes every permission of the group and of others off an existing item, leaving the owner's
// as they are; a symbolic link is left alone and not followed. Answers whether the item had
// any such permission. Throws when the item cannot be read or changed (a missing item:
// fileReadNoSuchFile).
bool restrictToOwner(const std::filesystem::path& path);

// The whole contents of a (small) file.
std::string readContents(const std::filesystem::path& path);

// The whole contents of a (small) file read as UTF-8 text, without the byte order mark it may
// start with. Throws like readContents, and fileReadInapplicableStringEncoding (with the path)
// when the bytes are not well-formed UTF-8.
std::string readUTF8Contents(const std::filesystem::path& path);

// Moves an item to a destination where nothing exists yet (an existing destination is
// fileWriteFileExists), also across volumes.
void moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a file, or a folder with everything in it (symbolic links as links), to a
// destination where nothing exists yet (an existing destination is fileWriteFileExists). A
// failure part-way leaves what was copied so far.
void copyItem(const std::filesystem::path& from, const std::filesystem::path& to);

// The items directly inside a folder, in no particular order; throws when it cannot be read.
std::vector<std::filesystem::path> contentsOfDirectory(const std::filesystem::path& path);

// Removes the item, a folder with everything in it. A missing item is a failure
// (fileNoSuchFile); see removeItemIfPresent.
void removeItem(const std::filesystem::path& path);
// Removes the item when there is one; answers whether there was. Other failures throw.
bool removeItemIfPresent(const std::filesystem::path& path);

// The path with the symbolic links in it resolved, as far as it exists; "." and ".."
// components are resolved too. A path that cannot be resolved comes back unchanged.
std::filesystem::path resolvingSymlinks(const std::filesystem::path& path);

// Enumerates everything below a folder, depth first, without following symbolic links to
// folders. Entries come as paths beginning with the root as given.
class DirectoryEnumerator {
  public:
    // None when the folder cannot be opened.
    static std::optional<DirectoryEnumerator> make(const std::filesystem::path& root);

    // The next entry; none at the end. Folders that may not be read are skipped; any
    // other failure to read a folder ends the enumeration.
    std::optional<std::filesystem::path> next();
    // Do not descend into the entry that next() returned last.
    void skipDescendants();

  private:
    explicit DirectoryEnumerator(std::filesystem::recursive_directory_iterator iterator)
        : iterator_(std::move(iterator)) {}

    std::filesystem::recursive_directory_iterator iterator_;
    bool started_ = false;
};

}  // namespace platform::files
