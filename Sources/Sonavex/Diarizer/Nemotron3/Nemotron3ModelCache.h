#pragma once

#include <filesystem>
#include <optional>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

// The Nemotron 3 repository's folder in the model cache: the model of a configuration and the
// side-weight files beside the repository's root, tagged with the weights release they belong
// to so that a cache from another release is thrown away whole.
namespace sonavex::Nemotron3ModelCache {

// Removes the folder unless its weights marker reads, trimmed, the current release (logged
// with the tag found, or "an earlier release" when there is none to read). Nothing for a
// missing folder. The file system's error is thrown when the folder cannot be removed.
void discardStaleCache(const std::filesystem::path& folder);

// Brings the configuration's model and its side weights into the repository folder under
// `cacheDirectory` (the models root when none), then marks the folder with the current
// release. A model is fetched (with progress) only when its "coremldata.bin" is missing, a
// side file only when it is missing itself (without progress, every other file skipped).
// Returns the repository folder; the model hub's errors are thrown, and then no marker is
// written.
std::filesystem::path fetch(const Nemotron3Config& config,
                            const std::optional<std::filesystem::path>& cacheDirectory,
                            const DownloadProgressHandler& progressHandler = {});

}  // namespace sonavex::Nemotron3ModelCache
