/*
 * Resolves the models folder and hands it, with one shared logger, to the fetchers of the G2P
 * assets and of the lexicon. Both go through the same folder helper, so equal arguments lead to
 * the same place. Failures part ways: those of the G2P steps reach the caller as exceptions, those
 * of the lexicon end here as an empty optional.
 */
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishPhonemizerFiles.h"

#include <exception>
#include <string>

#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/G2P/EnglishFrontEndFiles.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/G2P/G2PModelFiles.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::RovizeRudEnglishPhonemizerFiles {

namespace fs = std::filesystem;

namespace {

// Kokoro's downloads log on this logger, the phonemizer's files among them.
const AppLogger& kokoroDownloadLogger() {
    // Built once, on the first call, even when threads race; the returned reference stays valid
    // between calls.
    static const AppLogger instance("RovizeRudResourceDownloader");
    return instance;
}

fs::path kokoroModelsFolder(const std::optional<fs::path>& directory) {
    // The cache root is touched only when the caller names no folder.
    return directory ? *directory : TtsCacheDirectory::ensureModels();
}

}  // namespace

void ensureG2PAssets(const std::optional<fs::path>& directory,
                     const DownloadProgressHandler& progressHandler) {
    G2PModelFiles::english(
        kokoroModelsFolder(directory),
        {.downloading = "Downloading shared kokoro G2P assets from HuggingFace..."}, {},
        kokoroDownloadLogger())
        .download(false, progressHandler);
}

std::optional<fs::path> ensureEnglishLexicon(const std::optional<fs::path>& directory) {
    try {
        // The folder is resolved inside the `try`, so an error from the cache root also ends as
        // `nullopt`.
        return EnglishFrontEndFiles::ensureLexicon(kokoroModelsFolder(directory),
                                                   kokoroDownloadLogger());
    } catch (const std::exception& error) {
        kokoroDownloadLogger().warning(std::string("English lexicon cache unavailable (") +
                                       error.what() + ") \u2014 falling back to BART G2P only");
        return std::nullopt;
    }
}

void ensureEnglishFrontEnd() {
    ensureG2PAssets(std::nullopt);
    G2PModel::shared().ensureModelsAvailable();
    // The result can be dropped: a failure has already been logged, and callers get no other sign
    // of it.
    ensureEnglishLexicon(std::nullopt);
}

}  // namespace sonavex::RovizeRudEnglishPhonemizerFiles
