#include "Sonavex/Shared/Download/RepositoryFileFetch.h"

#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Net/URL.h"
#include "Sonavex/ModelRegistry.h"
#include "Sonavex/Shared/Download/FileDownloader.h"
#include "Sonavex/Shared/Download/HFClient.h"

namespace sonavex::RepositoryFileFetch {

namespace {

constexpr int maxAttempts = 4;
constexpr double minBackoff = 1.0;

platform::net::URL fileURL(Repo repo, const std::string& revision, const std::string& path) {
    const std::string text = ModelRegistry::baseURL() + "/" +
                             ModelRegistry::mapRepoPath(remotePath(repo)) + "/resolve/" + revision +
                             "/" + platform::net::percentEncodedPath(path);
    auto url = platform::net::URL::parse(text);
    if (!url) {
        throw ModelRegistry::Error::invalidURL(text);
    }
    return *url;
}

}  // namespace

void fetchIntoPlace(Repo repo, const std::string& revision, const RemoteFile& file,
                    const std::filesystem::path& destination, const LiveBytesCallback& onProgress,
                    const DownloadConfig& config,
                    const std::optional<platform::net::URLSessionConfiguration>& configuration) {
    const auto request =
        HFClient::authorizedRequest(fileURL(repo, revision, file.path), config.timeout);
    auto partialFile = destination;
    partialFile += ".partial";
    const auto finished =
        FileDownloader::download(request, file.path, file.size, partialFile, onProgress,
                                 maxAttempts, minBackoff, config, configuration);
    try {
        platform::files::removeItemIfPresent(destination);
    } catch (const std::exception&) {
        // The move below reports what stands in the way.
    }
    platform::files::moveItem(finished, destination);
}

void createEmptyFile(const std::filesystem::path& destination) {
    if (!platform::files::createFile(destination)) {
        throw platform::cocoaError(platform::CocoaErrorCode::fileWriteUnknown,
                                   {.filePath = destination});
    }
}

}  // namespace sonavex::RepositoryFileFetch
