/*
 * Describes a variant's files as a ModelBundle: where they live, which names must exist, what gets
 * logged and how failures become TessaroError. bundle() only assembles that description, apart
 * from making the default root when no directory is given, while ensureModels() builds one and
 * runs its download. The model store uses the same bundle for its loads, so both paths share one
 * set of rules.
 */
#include "Sonavex/TTS/Tessaro/Assets/TessaroResourceDownloader.h"

#include <exception>
#include <string>

#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::TessaroResourceDownloader {

namespace fs = std::filesystem;

namespace {

const AppLogger& tessaroDownloaderLogger() {
    // Built on first use and then shared; C++ makes the initialization of a local static
    // thread-safe.
    static const AppLogger logger("TessaroResourceDownloader");
    return logger;
}

}  // namespace

ModelBundle bundle(TessaroVariant variant, const std::optional<fs::path>& directory) {
    // An owning string, because the log lines below join it to literals with +, which a
    // string_view does not offer here.
    const std::string raw(toString(variant));
    return {
        {.repo = repo(variant),
         .root = directory ? *directory : TtsCacheDirectory::ensureModels(),
         .requiredFiles = ModelNames::Tessaro::requiredModels(),
         .variant = std::nullopt,
         .presence = BundlePresence::exists,
         .notes = {.alreadyPresentAt = "Tessaro " + raw + " models found in cache at ",
                   .downloading =
                       "Downloading Tessaro " + raw + " CoreML models from HuggingFace\u2026"},
         .errors = {.downloadFailed =
                        [](const std::exception& failure) {
                            // The error is returned as an exception_ptr, not thrown, so these
                            // callbacks only translate a failure and leave the raising to whoever
                            // called them.
                            return std::make_exception_ptr(
                                TessaroError::downloadFailed(failure.what()));
                        },
                    .modelNotFound =
                        [](const std::string& file) {
                            return std::make_exception_ptr(TessaroError::modelFileNotFound(file));
                        },
                    .modelRefused =
                        [](const std::string& file, const std::exception& failure) {
                            return std::make_exception_ptr(
                                TessaroError::corruptedModel(file, failure.what()));
                        }}},
        tessaroDownloaderLogger()};
}

fs::path ensureModels(TessaroVariant variant, const std::optional<fs::path>& directory,
                      const DownloadProgressHandler& progressHandler) {
    return bundle(variant, directory).download(false, progressHandler);
}

}  // namespace sonavex::TessaroResourceDownloader
