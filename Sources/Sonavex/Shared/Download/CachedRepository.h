#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

// The cache test that comes before every load from the hub: which names a repository's cache
// folder still lacks, and the download of them (or, while offline, the error naming them).
// The folder is `directory`/<folder name>; its files are trusted only when its revision marker
// matches the expected revision (or, for "main", when there is none).
namespace sonavex::CachedRepository {

// The required names that are missing, or compiled models still holding a partial download,
// sorted; all of them when the marker does not match.
std::vector<std::string> incompleteNames(Repo repo, const std::filesystem::path& directory,
                                         const std::set<std::string>& requiredFiles);

// Makes sure `requiredFiles` are complete in the folder: logs "Found <folder> locally, no
// download needed" when they are; otherwise downloads the repository's files for the variant
// plus the required names beyond them, logging the names missing ("Models missing or
// incomplete in cache at ..."). Offline, DownloadError::modelMissing with the sorted names.
void ensureComplete(Repo repo, const std::filesystem::path& directory,
                    const std::set<std::string>& requiredFiles,
                    const std::optional<std::string>& variant, const DownloadConfig& config,
                    const DownloadProgressHandler& progressHandler);

// Makes sure every name of `names` exists in the folder (contents are not looked at), creating
// the models directory first; `extraNames` are those beyond the variant's own files. Found,
// logs so and reports 0.5 (downloading 0 of 0); otherwise downloads ("Models not found in cache
// at ..."). Offline, DownloadError::modelMissing with the sorted names.
void ensurePresent(Repo repo, const std::filesystem::path& directory,
                   const std::set<std::string>& names, const std::set<std::string>& extraNames,
                   const std::optional<std::string>& variant, const DownloadConfig& config,
                   const DownloadProgressHandler& progressHandler);

}  // namespace sonavex::CachedRepository
