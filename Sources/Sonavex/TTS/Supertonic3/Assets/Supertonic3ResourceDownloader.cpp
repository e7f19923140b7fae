/*
 * Builds two model bundles, one for the model set of a vector estimator variant and one for a
 * single voice file, and lets ModelBundle find or download what they name. Both resolve their root
 * the same way, so voices land in the repository folder of the models. Each bundle carries
 * callbacks that turn failures into Supertonic3Error. Loading a voice runs in order: download, a
 * check on disk, then parsing.
 */
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ResourceDownloader.h"

#include <exception>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesSupertonic3.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::Supertonic3ResourceDownloader {

namespace fs = std::filesystem;

namespace {

// Built on the first call, which the language makes safe across threads, and shared by both
// bundles.
const AppLogger& supertonic3DownloaderLogger() {
    static const AppLogger logger("Supertonic3ResourceDownloader");
    return logger;
}

// A caller's folder is returned as given, with no check or creation here; only the default goes
// through the cache directory, whose errors pass through.
fs::path supertonic3Root(const std::optional<fs::path>& directory) {
    if (directory) {
        return *directory;
    }
    return TtsCacheDirectory::ensureModels();
}

// A voice download writes here, while its caller looks under the folder that download() returns,
// so both must name the same place.
fs::path supertonic3RepositoryFolder(const fs::path& root) {
    return root / folderName(Repo::supertonic3);
}

}  // namespace

ModelBundle bundle(const std::optional<fs::path>& directory,
                   const std::optional<std::string>& veVariant) {
    // These callbacks capture nothing, so the returned bundle may outlive the arguments of this
    // call.
    return {{.repo = Repo::supertonic3,
             .root = supertonic3Root(directory),
             .requiredFiles = ModelNames::Supertonic3::requiredFiles(
                 veVariant ? std::optional<std::string_view>(*veVariant) : std::nullopt),
             .variant = veVariant,
             .presence = BundlePresence::exists,
             .notes = {.alreadyPresentAt = "Supertonic-3 assets found in cache at ",
                       .downloading = "Downloading Supertonic-3 CoreML assets from "
                                      "HuggingFace\u2026"},
             .errors = {.downloadFailed =
                            [](const std::exception& failure) {
                                // Handed back as an exception_ptr instead of thrown, so the
                                // bundle's code decides when it is raised.
                                return std::make_exception_ptr(
                                    Supertonic3Error::downloadFailed(failure.what()));
                            },
                        .modelNotFound =
                            [](const std::string& file) {
                                return std::make_exception_ptr(
                                    Supertonic3Error::modelFileNotFound(file));
                            },
                        .modelRefused =
                            [](const std::string& file, const std::exception& failure) {
                                return std::make_exception_ptr(
                                    Supertonic3Error::corruptedModel(file, failure.what()));
                            }}},
            supertonic3DownloaderLogger()};
}

fs::path ensureModels(const std::optional<fs::path>& directory,
                      const std::optional<std::string>& veVariant,
                      const DownloadProgressHandler& progressHandler) {
    // Going through bundle() keeps the file list and the error mapping the same as for callers
    // that use the bundle itself.
    return bundle(directory, veVariant).download(false, progressHandler);
}

fs::path downloadVoiceStyle(Supertonic3Voice voice, const std::optional<fs::path>& directory,
                            const DownloadProgressHandler& progressHandler) {
    const fs::path root = supertonic3Root(directory);
    const std::string relativePath = fileName(voice);
    const std::string raw(rawValue(voice));
    // The callbacks capture this function's locals by reference, so this bundle must not be
    // returned or stored beyond the call.
    const ModelBundle voiceFile(
        {.repo = Repo::supertonic3,
         .root = root,
         .requiredFiles = {relativePath},
         .variant = std::nullopt,
         .presence = BundlePresence::exists,
         .notes = {.alreadyPresent = "Supertonic-3 voice " + raw + " found in cache",
                   .downloading =
                       "Downloading Supertonic-3 voice " + raw + " from HuggingFace\u2026"},
         .errors = {.downloadFailed =
                        [&](const std::exception& failure) {
                            return std::make_exception_ptr(Supertonic3Error::downloadFailed(
                                "voice " + raw + ": " + failure.what()));
                        }},
         .hubDownload =
             [&](const fs::path& into, const DownloadProgressHandler& progress) {
                 // The predicate answers true for paths to skip. The match is exact, so the hub's
                 // paths must have the same form as relativePath, or the voice itself is skipped
                 // too.
                 ModelHub::download(Repo::supertonic3, "voice_styles",
                                    supertonic3RepositoryFolder(into), DownloadConfig{}, progress,
                                    [&](const std::string& path) { return path != relativePath; });
             }},
        supertonic3DownloaderLogger());
    const fs::path file = voiceFile.download(false, progressHandler) / relativePath;
    // A sub-folder download whose predicate skipped every path may end without an error, so the
    // file is looked for before its path is handed out.
    if (!platform::files::fileExists(file)) {
        throw Supertonic3Error::downloadFailed("voice " + raw + " missing after download");
    }
    return file;
}

Supertonic3VoiceStyle loadVoiceStyle(Supertonic3Voice voice,
                                     const std::optional<fs::path>& directory,
                                     const DownloadProgressHandler& progressHandler) {
    // Presence is judged by existence, so a file that is there but does not parse is not fetched
    // again; the parse error reaches the caller.
    return Supertonic3VoiceStyle::load(downloadVoiceStyle(voice, directory, progressHandler));
}

}  // namespace sonavex::Supertonic3ResourceDownloader
