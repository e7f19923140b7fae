/*
 * Builds the cache paths from the home folder on each call and creates a folder only where nothing
 * exists. ensureModels() goes through ensure() first, so the root is there before its subfolder.
 */
#include "Sonavex/TTS/TtsCacheDirectory.h"

#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"

namespace sonavex::TtsCacheDirectory {

std::filesystem::path ensure() {
    const auto root = platform::system::homeDirectory() / ".cache" / "sonavex";
    if (!platform::files::fileExists(root)) {
        platform::files::createDirectory(root, true);
    }
    return root;
}

std::filesystem::path ensureModels() {
    const auto models = ensure() / "Models";
    if (!platform::files::fileExists(models)) {
        platform::files::createDirectory(models, true);
    }
    return models;
}

}  // namespace sonavex::TtsCacheDirectory
