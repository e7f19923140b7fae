#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ResourceDownloader.h"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNamesStyleTTS2.h"
#include "Sonavex/ModelNamesSynthesisFrontEnd.h"
#include "Sonavex/ModelRegistry.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/FolderPaths.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::StyleTTS2ResourceDownloader {

namespace {

namespace fs = std::filesystem;
namespace files = platform::files;

constexpr const char* styleLexiconFileName = "us_lexicon_cache.json";

const AppLogger& downloaderLogger() {
    static const AppLogger instance("StyleTTS2ResourceDownloader");
    return instance;
}

bool holdsEveryStyleFile(const fs::path& folder, const std::set<std::string>& names) {
    return std::all_of(names.begin(), names.end(),
                       [&](const std::string& name) { return files::fileExists(folder / name); });
}

// The root a repository folder lies in: the folder less as many trailing components as the
// repository's folder name has.
fs::path styleRootAbove(const fs::path& repoFolder, Repo repo) {
    fs::path folder = withoutTrailingSeparator(repoFolder);
    for (const auto& component : fs::path(folderName(repo))) {
        if (!component.empty()) {
            folder = folder.parent_path();
        }
    }
    return folder;
}

// Runs a download, turning any failure into downloadFailed(prefix + its description).
template <typename Download>
void styleDownloadOrFail(const std::string& prefix, Download&& download) {
    try {
        download();
    } catch (const std::exception& error) {
        throw StyleTTS2Error::downloadFailed(prefix + error.what());
    }
}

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
                             "/resolve/main/" + styleLexiconFileName;
    auto parsed = platform::net::URL::parse(text);
    if (!parsed) {
        throw ModelRegistry::Error::invalidURL(text);
    }
    return std::move(*parsed);
}

}  // namespace

fs::path ensureDefaultModels(const std::optional<fs::path>& directory,
                             const DownloadProgressHandler& progressHandler) {
    const fs::path root = directory ? *directory : TtsCacheDirectory::ensureModels();
    const fs::path folder = root / folderName(Repo::styletts2);
    if (holdsEveryStyleFile(folder, ModelNames::StyleTTS2::requiredModels())) {
        downloaderLogger().info("StyleTTS2 default models found in cache at " + folder.string());
        return folder;
    }
    downloaderLogger().info(
        "Downloading StyleTTS2 LibriTTS models (iteration_3) from HuggingFace\u2026");
    styleDownloadOrFail("", [&] {
        ModelHub::download(Repo::styletts2, root, std::nullopt, {}, DownloadConfig{},
                           progressHandler);
    });
    return folder;
}

void ensureBucket(int t, const fs::path& modelsFolder) {
    const std::set<std::string> bucketFiles = ModelNames::StyleTTS2::bucketModels(t);
    if (bucketFiles.empty()) {
        throw StyleTTS2Error::noBucketAvailable(t);
    }
    const auto missing =
        std::count_if(bucketFiles.begin(), bucketFiles.end(),
                      [&](const auto& name) { return !files::fileExists(modelsFolder / name); });
    if (missing == 0) {
        return;
    }
    downloaderLogger().info("Fetching StyleTTS2 bucket T=" + std::to_string(t) + " (" +
                            std::to_string(missing) + " bundles)");
    styleDownloadOrFail("bucket T=" + std::to_string(t) + " \u2014 ", [&] {
        ModelHub::download(Repo::styletts2, styleRootAbove(modelsFolder, Repo::styletts2),
                           "t" + std::to_string(t), {}, DownloadConfig{});
    });
}

void ensureG2PAssets(const std::optional<fs::path>& directory,
                     const DownloadProgressHandler& progressHandler) {
    const fs::path root = directory ? *directory : TtsCacheDirectory::ensureModels();
    if (holdsEveryStyleFile(root / folderName(Repo::kokoro), ModelNames::G2P::requiredModels())) {
        return;
    }
    downloaderLogger().info(
        "Downloading kokoro G2P CoreML assets (g2p-only variant) from HuggingFace\u2026");
    styleDownloadOrFail("kokoro G2P assets: ", [&] {
        ModelHub::download(Repo::kokoro, root, std::string("g2p-only"), {}, DownloadConfig{},
                           progressHandler);
    });
}

fs::path ensureLexiconCache() {
    const fs::path folder = TtsCacheDirectory::ensureModels() / folderName(Repo::kokoro);
    files::createDirectory(folder, true);
    const fs::path destination = folder / styleLexiconFileName;
    if (files::fileExists(destination)) {
        return folder;
    }
    styleDownloadOrFail(std::string(styleLexiconFileName) + ": ", [&] {
        if (ModelHub::offlineMode()) {
            throw DownloadError::networkDisabled(std::string("fetch(") + styleLexiconFileName +
                                                 ")");
        }
        AssetDownloader::ensure(
            {.description = styleLexiconFileName,
             .remoteURL = lexiconURL(),
             .destinationURL = destination,
             .skipIfExists = true,
             .transferMode = AssetDownloader::TransferMode::data(writeLexiconObject)},
            HFClient::session(), downloaderLogger());
    });
    return folder;
}

fs::path ensureEnglishFrontEnd() {
    ensureG2PAssets(std::nullopt);
    const fs::path folder = ensureLexiconCache();
    G2PModel::shared().ensureModelsAvailable();
    return folder;
}

}  // namespace sonavex::StyleTTS2ResourceDownloader
