#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Net/URLSessionConfiguration.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/Download/RemoteFile.h"

// Putting one listed file of a repository in its place in the cache.
namespace sonavex::RepositoryFileFetch {

// Fetches the file at `revision` through its ".partial" companion beside `destination`
// (resuming, retrying and checking it), then moves it to `destination`, replacing whatever
// lies there.
void fetchIntoPlace(Repo repo, const std::string& revision, const RemoteFile& file,
                    const std::filesystem::path& destination, const LiveBytesCallback& onProgress,
                    const DownloadConfig& config,
                    const std::optional<platform::net::URLSessionConfiguration>& configuration);

// Creates the empty file that a listed size of 0 stands for, without asking the hub.
void createEmptyFile(const std::filesystem::path& destination);

}  // namespace sonavex::RepositoryFileFetch
