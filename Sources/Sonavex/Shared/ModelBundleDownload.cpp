/*
 * Brings a repository's model files into the default models directory, skipping the hub when the
 * folder is already complete. ensure() relies on isComplete() for that decision and returns the
 * same folder whether or not it fetched.
 */
#include "Sonavex/Shared/ModelBundleDownload.h"

#include <system_error>

#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex::ModelBundleDownload {

namespace fs = std::filesystem;

bool isComplete(const fs::path& folder, const std::set<std::string>& requiredFiles) {
    return ModelCache::incompleteFiles(folder, requiredFiles).empty();
}

fs::path ensure(Repo repo, const std::set<std::string>& requiredFiles,
                const std::optional<std::string>& variant, bool force,
                const DownloadProgressHandler& progressHandler, const AppLogger& logger,
                const Notes& notes) {
    // The hub is given the root, while the completeness test, the removal and the returned path
    // use the repository's folder, so the two must agree.
    const fs::path root = MLModelConfigurationUtils::defaultModelsDirectory();
    const fs::path folder = MLModelConfigurationUtils::defaultModelsDirectory(repo);
    if (force) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    } else if (isComplete(folder, requiredFiles)) {
        logger.info(notes.alreadyPresentAt + folder.string());
        return folder;
    }
    logger.info(notes.downloading);
    ModelHub::download(repo, root, variant, {}, DownloadConfig{}, progressHandler);
    // Reached only if the hub call did not throw.
    logger.info(notes.downloaded);
    return folder;
}

}  // namespace sonavex::ModelBundleDownload
