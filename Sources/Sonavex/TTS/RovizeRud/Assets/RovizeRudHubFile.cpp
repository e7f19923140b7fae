/*
 * Turns a repository and a file path into a hub address, fetches that file into memory and, on
 * request, caches it on disk, each step building on the one before.
 */
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudHubFile.h"

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelRegistry.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudResourceDownloader.h"

namespace sonavex::RovizeRudHubFile {

platform::net::URL url(Repo repo, std::string_view filePath) {
    // The override map touches only the repository part; the file path is appended as given, with
    // no escaping here.
    const std::string text = ModelRegistry::baseURL() + "/" +
                             ModelRegistry::mapRepoPath(remotePath(repo)) + "/resolve/main/" +
                             std::string(filePath);
    auto parsed = platform::net::URL::parse(text);
    if (!parsed) {
        throw ModelRegistry::Error::invalidURL(text);
    }
    return std::move(*parsed);
}

std::string fetch(Repo repo, std::string_view filePath, const std::string& description) {
    return AssetDownloader::fetchData(url(repo, filePath), description, HFClient::session(),
                                      RovizeRudResourceDownloader::logger());
}

void fetchToFile(Repo repo, std::string_view filePath, const std::string& description,
                 const std::filesystem::path& destination) {
    const std::string body = fetch(repo, filePath, description);
    platform::files::writeAtomically(destination, body);
    // Whole kilobytes, rounded down: a body of 1535 bytes is logged as 1 KB, one of 1000 bytes as
    // 0 KB.
    RovizeRudResourceDownloader::logger().info("Cached " + destination.filename().string() + " (" +
                                               std::to_string(body.size() / 1024) + " KB)");
}

}  // namespace sonavex::RovizeRudHubFile
