#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "Platform/System/StandardFolders.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro::testing {

// The standard folders (home, Application Support, the config folder, the temporary folder)
// inside a temporary folder for the test's life.
struct StoreTestFolders {
    testsupport::TemporaryDirectory root;
    platform::system::ScopedStandardFoldersOverride standardFolders{root.path()};
};

// The file's identity on disk: an atomic rewrite puts a new file in its place, so a changed
// identity shows that the file was written, and an unchanged one that it was not.
inline ino_t fileIdentity(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace talvoro::testing
