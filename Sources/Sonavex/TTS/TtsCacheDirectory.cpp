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

}  // namespace sonavex::TtsCacheDirectory
