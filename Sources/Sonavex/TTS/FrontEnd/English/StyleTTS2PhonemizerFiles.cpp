/*
 * Makes sure the files the phonemizer reads are on disk before it runs. ensureEnglishFrontEnd
 * chains the steps, assets, lexicon, then shared model, and a step that throws stops the ones
 * after it. The first two steps can also be called on their own, and each rewords a failed fetch
 * as StyleTTS2Error::downloadFailed with a prefix naming what was being fetched.
 */
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2PhonemizerFiles.h"

#include <exception>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/G2P/EnglishFrontEndFiles.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/G2P/G2PModelFiles.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::StyleTTS2PhonemizerFiles {

namespace fs = std::filesystem;

namespace {

// StyleTTS2's downloads log on this logger, the phonemizer's files among them.
const AppLogger& styleDownloadLogger() {
    static const AppLogger instance("StyleTTS2ResourceDownloader");
    return instance;
}

}  // namespace

void ensureG2PAssets(const std::optional<fs::path>& directory,
                     const DownloadProgressHandler& progressHandler) {
    // The default root is resolved, and created if need be, only when the caller gives no folder.
    const fs::path root = directory ? *directory : TtsCacheDirectory::ensureModels();
    G2PModelFiles::english(
        root,
        {.downloading =
             "Downloading kokoro G2P CoreML assets (g2p-only variant) from HuggingFace\u2026"},
        {.downloadFailed =
             [](const std::exception& failure) {
                 // The handler hands back the replacement exception as a pointer instead of
                 // throwing it, keeping the cause's text after the prefix.
                 return std::make_exception_ptr(StyleTTS2Error::downloadFailed(
                     std::string("kokoro G2P assets: ") + failure.what()));
             }},
        styleDownloadLogger())
        .download(false, progressHandler);
}

fs::path ensureLexiconCache() {
    const fs::path models = TtsCacheDirectory::ensureModels();
    // The folder's own errors pass through; only the fetch is worded as a failed download.
    const fs::path folder = models / folderName(Repo::kokoro);
    platform::files::createDirectory(folder, true);
    try {
        // This call takes the models root, not the "kokoro" folder made above.
        return EnglishFrontEndFiles::ensureLexicon(models, styleDownloadLogger());
    } catch (const std::exception& error) {
        throw StyleTTS2Error::downloadFailed(std::string(EnglishFrontEndFiles::lexiconFile) + ": " +
                                             error.what());
    }
}

fs::path ensureEnglishFrontEnd() {
    // With no folder given, the assets land under the same default root that ensureLexiconCache
    // uses.
    ensureG2PAssets(std::nullopt);
    const fs::path folder = ensureLexiconCache();
    G2PModel::shared().ensureModelsAvailable();
    return folder;
}

}  // namespace sonavex::StyleTTS2PhonemizerFiles
