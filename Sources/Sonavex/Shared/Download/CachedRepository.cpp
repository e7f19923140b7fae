/*
 * Decides whether a repository's cache folder can be used as it stands, and otherwise downloads
 * the repository or, offline, throws. Both ensure functions get their list of wanting names from
 * namesToFetch, which looks at the revision marker before it looks at files. They differ in the
 * file test they hand it: ensureComplete also catches partial downloads, while ensurePresent asks
 * only for existence. An empty list ends the call without a download.
 */
#include "Sonavex/Shared/Download/CachedRepository.h"

#include <algorithm>
#include <iterator>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNames.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/HubLogger.h"
#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"
#include "Sonavex/Shared/Download/ProgressReporter.h"
#include "Sonavex/Shared/Download/RepositoryDownload.h"
#include "Sonavex/Shared/Download/RevisionMarker.h"

namespace sonavex::CachedRepository {

namespace fs = std::filesystem;

namespace {

using FileTest = std::vector<std::string> (*)(const fs::path&, const std::set<std::string>&);

// All the names when the folder's revision marker does not match the expected revision,
// otherwise those the file test finds wanting.
std::vector<std::string> namesToFetch(Repo repo, const fs::path& repositoryFolder,
                                      const std::set<std::string>& names, FileTest test) {
    const std::string remote(remotePath(repo));
    // The marker is compared first because files of another revision can be present and complete,
    // which the file test alone would not notice. On a mismatch the names come back in the set's
    // sorted order; an empty set gives an empty list even then, which the callers take as found.
    if (!RevisionMarker::matches(repositoryFolder,
                                 ModelRegistry::mapRevision(remote, revision(repo)))) {
        return {names.begin(), names.end()};
    }
    return test(repositoryFolder, names);
}

// ["a", "b"]
std::string listDescription(const std::vector<std::string>& names) {
    std::string text = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
    }
    return text + "]";
}

}  // namespace

std::vector<std::string> incompleteNames(Repo repo, const fs::path& directory,
                                         const std::set<std::string>& requiredFiles) {
    return namesToFetch(repo, directory / folderName(repo), requiredFiles,
                        &ModelCache::incompleteFiles);
}

void ensureComplete(Repo repo, const fs::path& directory,
                    const std::set<std::string>& requiredFiles,
                    const std::optional<std::string>& variant, const DownloadConfig& config,
                    const DownloadProgressHandler& progressHandler) {
    const std::string folder(folderName(repo));
    const fs::path repositoryFolder = directory / folder;
    const auto missing = incompleteNames(repo, directory, requiredFiles);
    if (missing.empty()) {
        hubLogger().info("Found " + folder + " locally, no download needed");
        return;
    }
    // Tested only after the cache, so a complete folder still loads while offline.
    if (HFClient::offlineMode()) {
        hubLogger().error("Offline mode: required models missing or incomplete at " +
                          repositoryFolder.string() + ": " + listDescription(missing));
        throw DownloadError::modelMissing(folder, missing);
    }
    hubLogger().info("Models missing or incomplete in cache at " + repositoryFolder.string() +
                     ": " + listDescription(missing));
    const auto standardNames = ModelNames::getRequiredModelNames(repo, variant);
    std::set<std::string> extraNames;
    // Both ranges must be sorted in the same order for set_difference. Required {a, b, x} against
    // standard {a, b, c} leaves {x}. The whole required set is compared, not just the missing
    // names, since the variant's own files are already covered by the download.
    std::set_difference(requiredFiles.begin(), requiredFiles.end(), standardNames.begin(),
                        standardNames.end(), std::inserter(extraNames, extraNames.end()));
    downloadRepository(repo, directory, variant, extraNames, config, progressHandler, std::nullopt);
}

void ensurePresent(Repo repo, const fs::path& directory, const std::set<std::string>& names,
                   const std::set<std::string>& extraNames,
                   const std::optional<std::string>& variant, const DownloadConfig& config,
                   const DownloadProgressHandler& progressHandler) {
    // Runs before the cache and offline tests, so the directory exists even when this call goes on
    // to throw.
    platform::files::createDirectory(directory, true);
    const std::string folder(folderName(repo));
    const fs::path repositoryFolder = directory / folder;
    const auto missing = namesToFetch(repo, repositoryFolder, names, &ModelCache::missingModels);
    if (missing.empty()) {
        hubLogger().info("Found " + folder + " locally, no download needed");
        reportProgress(progressHandler, 0.5, DownloadPhase::downloading(0, 0));
        return;
    }
    if (HFClient::offlineMode()) {
        hubLogger().error("Offline mode: required models missing at " + repositoryFolder.string() +
                          ": " + listDescription(missing));
        throw DownloadError::modelMissing(folder, missing);
    }
    hubLogger().info("Models not found in cache at " + repositoryFolder.string());
    // The caller's extraNames are passed on unchanged, whereas ensureComplete works them out
    // itself; the missing names serve only the decision and the offline error.
    downloadRepository(repo, directory, variant, extraNames, config, progressHandler, std::nullopt);
}

}  // namespace sonavex::CachedRepository
