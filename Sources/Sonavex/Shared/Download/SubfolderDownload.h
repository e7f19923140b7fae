#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Net/URLSessionConfiguration.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Whether the sub-folder download leaves out an entry (file or folder) at this path.
using SubfolderSkipTest = std::function<bool(const std::string& path)>;

// Fetches every file below the repository folder `subdirectory` (the whole repository when
// empty; anything else must stay below it), less what `shouldSkip` rejects, to the same paths
// below `destination`, up to `config.maxConcurrentFiles` at once; files already there are
// kept. Reports progress over the whole scale. DownloadError::networkDisabled while offline.
void downloadSubfolder(Repo repo, const std::string& subdirectory,
                       const std::filesystem::path& destination, const DownloadConfig& config,
                       const DownloadProgressHandler& progressHandler,
                       const SubfolderSkipTest& shouldSkip,
                       const std::optional<platform::net::URLSessionConfiguration>& configuration);

}  // namespace sonavex
