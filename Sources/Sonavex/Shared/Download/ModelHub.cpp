/*
 * Puts the class's public calls in front of the free functions and helper classes that do the
 * work. Downloads, loading and the size diagnosis are handed on with their arguments unchanged,
 * while the offline switch and the session are kept by HFClient, so a change made here is seen by
 * other code that asks HFClient. Two jobs are done in place: the single authorised fetch, which
 * tests the offline switch itself before using the session, and cache clearing, which swallows
 * failures so that one folder cannot stop the next from being tried.
 */
#include "Sonavex/Shared/Download/ModelHub.h"

#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/FileDownloader.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/HubLogger.h"
#include "Sonavex/Shared/Download/LoadFailureDiagnosis.h"
#include "Sonavex/Shared/Download/RepositoryDownload.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace {

// Clearing a cache ignores failures: whatever cannot be removed is simply left.
template <typename Folder>
void removeIgnoringFailure(Folder folder) {
    try {
        // The folder comes as a callable, not a path, so that working it out also happens inside
        // the try: a failure to find the folder is ignored just like a failure to remove it.
        platform::files::removeItemIfPresent(folder());
    } catch (const std::exception&) {
    }
}

}  // namespace

bool ModelHub::offlineMode() {
    return HFClient::offlineMode();
}

void ModelHub::setOfflineMode(bool offline) {
    HFClient::setOfflineMode(offline);
}

platform::net::URLSession& ModelHub::session() {
    return HFClient::session();
}

void ModelHub::download(
    Repo repo, const std::filesystem::path& directory, const std::optional<std::string>& variant,
    const std::set<std::string>& additionalModelNames, const DownloadConfig& config,
    const DownloadProgressHandler& progressHandler,
    const std::optional<platform::net::URLSessionConfiguration>& configuration) {
    downloadRepository(repo, directory, variant, additionalModelNames, config, progressHandler,
                       configuration);
}

void ModelHub::download(
    Repo repo, const std::string& subdirectory, const std::filesystem::path& destination,
    const DownloadConfig& config, const DownloadProgressHandler& progressHandler,
    const SkipTest& shouldSkip,
    const std::optional<platform::net::URLSessionConfiguration>& configuration) {
    downloadSubfolder(repo, subdirectory, destination, config, progressHandler, shouldSkip,
                      configuration);
}

ModelHub::ModelDictionary ModelHub::loadModels(
    Repo repo, const std::vector<std::string>& modelNames, const std::filesystem::path& directory,
    platform::ml::MLComputeUnits computeUnits, const std::optional<std::string>& variant,
    const DownloadConfig& config, const DownloadProgressHandler& progressHandler) {
    // The namespace is spelled out because an unqualified name would find the class's own
    // loadCompiledModels, which takes a folder and hides the free function.
    return sonavex::loadCompiledModels(repo, modelNames, directory, computeUnits, variant, config,
                                       progressHandler);
}

ModelHub::ModelDictionary ModelHub::loadCompiledModels(
    const std::filesystem::path& repositoryFolder, const std::vector<std::string>& modelNames,
    platform::ml::MLComputeUnits computeUnits, const DownloadProgressHandler& progressHandler) {
    return loadCompiledModelsFrom(repositoryFolder, modelNames, computeUnits, progressHandler);
}

void ModelHub::logLoadFailureSizeDiagnosis(Repo repo, const std::filesystem::path& directory,
                                           const std::set<std::string>& requiredFiles) {
    // Without the qualifier this would call itself without end.
    sonavex::logLoadFailureSizeDiagnosis(repo, directory, requiredFiles);
}

std::string ModelHub::fetchFile(const platform::net::URL& url, const std::string& description,
                                int maxAttempts, double minBackoff) {
    // Each attempt looks at the offline switch first, so nothing is sent while it is on.
    return FileDownloader::fetchData(url, description, maxAttempts, minBackoff, std::nullopt);
}

std::pair<std::string, platform::net::HTTPURLResponse> ModelHub::fetchWithAuth(
    const platform::net::URL& url) {
    // Tested before the request is built, and thrown as an error so that the caller can tell a
    // blocked fetch from a failed one.
    if (offlineMode()) {
        throw DownloadError::networkDisabled("fetchWithAuth(" + url.absoluteString() + ")");
    }
    // The caller passes no configuration, so the timeout is that of a default DownloadConfig.
    return session().data(HFClient::authorizedRequest(url, DownloadConfig{}.timeout));
}

void ModelHub::clearCache(Repo repo, const std::filesystem::path& directory) {
    removeIgnoringFailure([&] { return directory / folderName(repo); });
}

void ModelHub::clearAllCaches() {
    // Two separate calls, so a failure on the first folder still lets the second be tried.
    removeIgnoringFailure([] { return MLModelConfigurationUtils::defaultModelsDirectory(); });
    removeIgnoringFailure([] { return platform::system::homeDirectory() / ".cache" / "sonavex"; });
    // Logged once both removals have been tried, whether or not they succeeded.
    hubLogger().info("All model caches cleared");
}

}  // namespace sonavex
