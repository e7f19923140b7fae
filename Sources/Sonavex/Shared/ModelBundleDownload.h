#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "Sonavex/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

// Bringing a recognizer's bundle of model files into its folder of the engine's model cache,
// for the families whose loaders take their files from that folder as they find them.
namespace sonavex::ModelBundleDownload {

// The info lines a download writes: before the folder's path when the folder is complete
// already, before fetching, and after.
struct Notes {
    std::string alreadyPresentAt;
    std::string downloading;
    std::string downloaded;
};

// Whether the folder holds every required file, complete: none missing, and no compiled
// model holding a leftover partial download.
bool isComplete(const std::filesystem::path& folder, const std::set<std::string>& requiredFiles);

// Makes sure the required files are in the repository's folder under the engine's models root
// and returns that folder. Not forced, a complete folder is returned at once with no request
// to the hub; forced, the folder is first deleted (a failure to delete is ignored) and always
// fetched again. The hub fetches the repository's own file set for the variant, with the
// default download settings; its errors pass through.
std::filesystem::path ensure(Repo repo, const std::set<std::string>& requiredFiles,
                             const std::optional<std::string>& variant, bool force,
                             const DownloadProgressHandler& progressHandler,
                             const AppLogger& logger, const Notes& notes);

}  // namespace sonavex::ModelBundleDownload
