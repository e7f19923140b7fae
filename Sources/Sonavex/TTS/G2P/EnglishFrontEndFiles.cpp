#include "Sonavex/TTS/G2P/EnglishFrontEndFiles.h"

#include <stdexcept>
#include <string>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelRegistry.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/ModelHub.h"

namespace sonavex::EnglishFrontEndFiles {

namespace fs = std::filesystem;

namespace {

// The lexicon body reaches the disk only as a JSON object, written atomically.
void writeLexiconObject(const std::string& body, const fs::path& destination) {
    bool isObject = false;
    try {
        isObject = platform::json::Value::parse(body).is_object();
    } catch (const platform::json::Error& error) {
        throw std::runtime_error(std::string("the body is not JSON (") + error.what() + ")");
    }
    if (!isObject) {
        throw std::runtime_error("the body is not a JSON object");
    }
    AssetDownloader::defaultDataWriter(body, destination);
}

platform::net::URL lexiconURL() {
    const std::string text = ModelRegistry::baseURL() + "/" +
                             ModelRegistry::mapRepoPath(remotePath(Repo::kokoro)) +
                             "/resolve/main/" + std::string(lexiconFile);
    auto parsed = platform::net::URL::parse(text);
    if (!parsed) {
        throw ModelRegistry::Error::invalidURL(text);
    }
    return std::move(*parsed);
}

}  // namespace

fs::path ensureLexicon(const fs::path& modelsFolder, const AppLogger& logger) {
    const fs::path folder = modelsFolder / folderName(Repo::kokoro);
    platform::files::createDirectory(folder, true);
    const fs::path destination = folder / lexiconFile;
    if (platform::files::fileExists(destination)) {
        return folder;
    }
    if (ModelHub::offlineMode()) {
        throw DownloadError::networkDisabled("fetch(" + std::string(lexiconFile) + ")");
    }
    AssetDownloader::ensure(
        {.description = std::string(lexiconFile),
         .remoteURL = lexiconURL(),
         .destinationURL = destination,
         .skipIfExists = true,
         .transferMode = AssetDownloader::TransferMode::data(writeLexiconObject)},
        HFClient::session(), logger);
    return folder;
}

}  // namespace sonavex::EnglishFrontEndFiles
