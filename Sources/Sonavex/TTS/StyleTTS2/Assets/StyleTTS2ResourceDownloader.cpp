/*
 * Describes the StyleTTS2 model files as ModelBundle values and runs their downloads.
 * defaultModels and bucket each fill in the repository, root folder, required files, log lines and
 * error factories, and the two matching ensure functions build such a bundle and call download on
 * it at once. A bucket works from the folder that the default models gave, so that folder has to
 * be known first. The G2P, lexicon and front-end functions pass straight through to
 * StyleTTS2PhonemizerFiles.
 */
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ResourceDownloader.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesStyleTTS2.h"
#include "Sonavex/ModelNames/ModelNamesSynthesisFrontEnd.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/FolderPaths.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2PhonemizerFiles.h"
#include "Sonavex/TTS/G2P/G2PModelFiles.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::StyleTTS2ResourceDownloader {

namespace {

namespace fs = std::filesystem;
namespace files = platform::files;

// The logger is built on the first call, and C++ makes that initialisation happen once even when
// several threads arrive together.
const AppLogger& downloaderLogger() {
    static const AppLogger instance("StyleTTS2ResourceDownloader");
    return instance;
}

// The root a repository folder lies in: the folder less as many trailing components as the
// repository's folder name has.
fs::path styleRootAbove(const fs::path& repoFolder, Repo repo) {
    // A trailing separator has to go first, since parent_path of "/m/styletts2/" is "/m/styletts2"
    // and one climb would be wasted.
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
    // The factories return an exception_ptr instead of throwing, so the bundle's code decides when
    // to raise it. The first lambda owns its prefix by move and can outlive this call.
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

}  // namespace

// The cache root is asked for, and created if need be, when no directory is given; a caller's own
// directory leaves the default root untouched.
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
    // An empty name set is how an unknown bucket such as 100 shows itself, and it is refused
    // before the disk is looked at.
    if (bucketFiles.empty()) {
        throw StyleTTS2Error::noBucketAvailable(t);
    }
    // This count feeds the log line below and decides nothing: with one of the two files in place
    // the line says "(1 bundles)".
    const auto missing =
        std::count_if(bucketFiles.begin(), bucketFiles.end(),
                      [&](const auto& name) { return !files::fileExists(modelsFolder / name); });
    // The root is the folder above modelsFolder, because the bundle puts the repository's folder
    // name below its root again.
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

// The folder that download returns is dropped, as the caller already holds it in modelsFolder.
void ensureBucket(int t, const fs::path& modelsFolder) {
    bucket(t, modelsFolder).download(false, {});
}

// No styleErrors prefix is applied on this path, so errors arrive as StyleTTS2PhonemizerFiles
// throws them.
void ensureG2PAssets(const std::optional<fs::path>& directory,
                     const DownloadProgressHandler& progressHandler) {
    StyleTTS2PhonemizerFiles::ensureG2PAssets(directory, progressHandler);
}

fs::path ensureLexiconCache() {
    return StyleTTS2PhonemizerFiles::ensureLexiconCache();
}

fs::path ensureEnglishFrontEnd() {
    return StyleTTS2PhonemizerFiles::ensureEnglishFrontEnd();
}

}  // namespace sonavex::StyleTTS2ResourceDownloader
