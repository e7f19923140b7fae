#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "Platform/Net/URLSessionConfiguration.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Brings every file a model family needs (the required names of the repository and variant,
// plus `additionalModelNames`) into `directory`/<folder name>, fetching one file at a time with
// resumption and retries; files already there are kept. Reports progress from 0 to 0.5,
// leaving the rest of the scale to loading. A session configuration makes a session for this
// call alone. DownloadError::networkDisabled while offline; DownloadError::modelNotFound when
// a required name is still missing afterwards.
void downloadRepository(Repo repo, const std::filesystem::path& directory,
                        const std::optional<std::string>& variant,
                        const std::set<std::string>& additionalModelNames,
                        const DownloadConfig& config,
                        const DownloadProgressHandler& progressHandler,
                        const std::optional<platform::net::URLSessionConfiguration>& configuration);

}  // namespace sonavex
