/*
 * Brings one file into the cache by downloading to a neighbouring partial file and moving it into
 * place once the download has returned, so an unfinished fetch never appears under the final name.
 * Empty files are created directly.
 */
#include "Sonavex/Shared/Download/RepositoryFileFetch.h"

#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Net/URL.h"
#include "Sonavex/Shared/Download/FileDownloader.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"

namespace sonavex::RepositoryFileFetch {

namespace {

constexpr int maxAttempts = 4;
constexpr double minBackoff = 1.0;

}  // namespace

void fetchIntoPlace(Repo repo, const std::string& revision, const RemoteFile& file,
                    const std::filesystem::path& destination, const LiveBytesCallback& onProgress,
                    const DownloadConfig& config,
                    const std::optional<platform::net::URLSessionConfiguration>& configuration) {
    // The registry joins texts unchanged, so the listed path is escaped here.
    const auto request = HFClient::authorizedRequest(
        ModelRegistry::resolveModel(remotePath(repo), platform::net::percentEncodedPath(file.path),
                                    revision),
        config.timeout);
    auto partialFile = destination;
    // Appends to the whole name instead of replacing the extension: "model.bin" becomes
    // "model.bin.partial".
    partialFile += ".partial";
    const auto finished =
        FileDownloader::download(request, file.path, file.size, partialFile, onProgress,
                                 maxAttempts, minBackoff, config, configuration);
    try {
        // Runs only after the download has succeeded, so a failed fetch leaves an older file at
        // the destination untouched.
        platform::files::removeItemIfPresent(destination);
    } catch (const std::exception&) {
        // The move below reports what stands in the way.
    }
    platform::files::moveItem(finished, destination);
}

void createEmptyFile(const std::filesystem::path& destination) {
    // A failed creation is thrown with the path, since the caller goes on to the next file without
    // checking.
    if (!platform::files::createFile(destination)) {
        throw platform::cocoaError(platform::CocoaErrorCode::fileWriteUnknown,
                                   {.filePath = destination});
    }
}

}  // namespace sonavex::RepositoryFileFetch
