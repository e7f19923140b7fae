/*
 * Describes the variant's files to the shared model bundle and lets it do the checking, fetching
 * and loading. The description carries the root folder, the required names, the log texts and
 * three hooks that turn bundle failures into LuxTtsError. The download entry point builds the same
 * description, so both ways in agree on files and errors.
 */
#include "Sonavex/TTS/LuxTts/Assets/LuxTtsResourceDownloader.h"

#include <exception>

#include "Sonavex/ModelNames/ModelNamesLuxTts.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::LuxTtsResourceDownloader {

namespace {

namespace fs = std::filesystem;

const AppLogger& luxTtsDownloaderLogger() {
    // A function-local static is built once, on first use and safely across threads, and lives
    // until the program ends, so it outlasts the bundles it is passed to.
    static const AppLogger logger("LuxTtsResourceDownloader");
    return logger;
}

}  // namespace

ModelBundle bundle(const std::optional<fs::path>& directory, const std::string& variant) {
    return {
        {.repo = Repo::luxtts,
         .root = directory ? *directory : TtsCacheDirectory::ensureModels(),
         .requiredFiles = ModelNames::LuxTts::requiredFiles(variant),
         .variant = variant,
         .presence = BundlePresence::exists,
         .notes = {.alreadyPresentAt = "LuxTTS assets found in cache at ",
                   .downloading = "Downloading LuxTTS CoreML assets (" + variant +
                                  "/) from HuggingFace\u2026"},
         .errors = {.downloadFailed =
                        [](const std::exception& failure) {
                            // The hooks return an exception pointer and do not throw, which leaves
                            // the moment of throwing to the bundle. The reason is copied as text,
                            // so the original exception need not outlive the call.
                            return std::make_exception_ptr(
                                LuxTtsError::downloadFailed(failure.what()));
                        },
                    .modelNotFound =
                        [](const std::string& file) {
                            return std::make_exception_ptr(LuxTtsError::modelFileNotFound(file));
                        },
                    .modelRefused =
                        [](const std::string& file, const std::exception& failure) {
                            return std::make_exception_ptr(
                                LuxTtsError::corruptedModel(file, failure.what()));
                        }}},
        luxTtsDownloaderLogger()};
}

fs::path ensureModels(const std::optional<fs::path>& directory, const std::string& variant,
                      const DownloadProgressHandler& progressHandler) {
    // The bundle is a temporary that lives until download returns, and nothing is loaded into the
    // ML runtime on this path.
    return bundle(directory, variant).download(false, progressHandler);
}

}  // namespace sonavex::LuxTtsResourceDownloader
