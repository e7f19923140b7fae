// Clearing the model caches. Failures are ignored: whatever cannot be removed is simply left.

#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace {

template <typename Folder>
void removeIgnoringFailure(Folder folder) {
    try {
        // Calling `folder` inside the try means that an error while finding the path is ignored
        // too, not just one from the removal.
        platform::files::removeItemIfPresent(folder());
    } catch (const std::exception&) {
    }
}

}  // namespace

void ModelHub::clearCache(Repo repo, const std::filesystem::path& directory) {
    removeIgnoringFailure([&] { return directory / folderName(repo); });
}

void ModelHub::clearAllCaches() {
    // The folders are handled one by one, so trouble with this one does not keep the next from
    // being removed.
    removeIgnoringFailure([] { return MLModelConfigurationUtils::defaultModelsDirectory(); });
    removeIgnoringFailure([] { return platform::system::homeDirectory() / ".cache" / "sonavex"; });
    // Says that both removals were tried, not that both succeeded.
    logger().info("All model caches cleared");
}

}  // namespace sonavex
