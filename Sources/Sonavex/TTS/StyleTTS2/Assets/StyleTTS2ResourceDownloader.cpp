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
#include "Sonavex/TTS/G2P/G2PModelFiles.h"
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

// A StyleTTS2 bundle's failures: downloadFailed(prefix + the hub's description), the stage
// store's modelFileNotFound(file) and corruptedModel(file, reason).
BundleErrors styleErrors(std::string prefix) {
    return {.downloadFailed =
                [prefix = std::move(prefix)](const std::exception& failure) {
                    return std::make_exception_ptr(
                        StyleTTS2Error::downloadFailed(prefix + failure.what()));
                },
            .modelNotFound =
                [](const std::string& file) {
                    return std::make_exception_ptr(StyleTTS2Error::modelFileNotFound(file));
                },
            .modelRefused =
                [](const std::string& file, const std::exception& failure) {
                    return std::make_exception_ptr(
                        StyleTTS2Error::corruptedModel(file, failure.what()));
                }};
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

ModelBundle defaultModels(const std::optional<fs::path>& directory) {
    return {{.repo = Repo::styletts2,
             .root = directory ? *directory : TtsCacheDirectory::ensureModels(),
             .requiredFiles = ModelNames::StyleTTS2::requiredModels(),
             .variant = std::nullopt,
             .presence = BundlePresence::exists,
             .notes = {.alreadyPresentAt = "StyleTTS2 default models found in cache at ",
                       .downloading = "Downloading StyleTTS2 LibriTTS models (iteration_3) from "
                                      "HuggingFace\u2026"},
             .errors = styleErrors("")},
            downloaderLogger()};
}

ModelBundle bucket(int t, const fs::path& modelsFolder) {
    const std::set<std::string> bucketFiles = ModelNames::StyleTTS2::bucketModels(t);
    if (bucketFiles.empty()) {
        throw StyleTTS2Error::noBucketAvailable(t);
    }
    const auto missing =
        std::count_if(bucketFiles.begin(), bucketFiles.end(),
                      [&](const auto& name) { return !files::fileExists(modelsFolder / name); });
    return {{.repo = Repo::styletts2,
             .root = styleRootAbove(modelsFolder, Repo::styletts2),
             .requiredFiles = bucketFiles,
             .variant = "t" + std::to_string(t),
             .presence = BundlePresence::exists,
             .notes = {.downloading = "Fetching StyleTTS2 bucket T=" + std::to_string(t) + " (" +
                                      std::to_string(missing) + " bundles)"},
             .errors = styleErrors("bucket T=" + std::to_string(t) + " \u2014 ")},
            downloaderLogger()};
}

fs::path ensureDefaultModels(const std::optional<fs::path>& directory,
                             const DownloadProgressHandler& progressHandler) {
    return defaultModels(directory).download(false, progressHandler);
}

void ensureBucket(int t, const fs::path& modelsFolder) {
    bucket(t, modelsFolder).download(false, {});
}

void ensureG2PAssets(const std::optional<fs::path>& directory,
                     const DownloadProgressHandler& progressHandler) {
    const fs::path root = directory ? *directory : TtsCacheDirectory::ensureModels();
    G2PModelFiles::english(
        root,
        {.downloading =
             "Downloading kokoro G2P CoreML assets (g2p-only variant) from HuggingFace\u2026"},
        {.downloadFailed =
             [](const std::exception& failure) {
                 return std::make_exception_ptr(StyleTTS2Error::downloadFailed(
                     std::string("kokoro G2P assets: ") + failure.what()));
             }},
        downloaderLogger())
        .download(false, progressHandler);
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
