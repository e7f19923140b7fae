/*
 * Makes the files that text-to-phoneme conversion needs present on disk, fetching missing ones
 * from a shared repository. Some functions forward to the modules that handle their files; the
 * others pick a cache folder, go through a fixed list of names, skip those already there and
 * download the rest, so a repeated call picks up where an earlier one stopped. The optional
 * Mandarin assets log a failure and return no folder, while the Mandarin dictionaries and the
 * Japanese files let it reach the caller as an exception.
 */
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudFrontEndDownloads.h"

#include <exception>

#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/HubFile.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishPhonemizerFiles.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabValidation.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudResourceDownloader.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudConstants.h"

namespace sonavex::RovizeRudResourceDownloader {

namespace fs = std::filesystem;
namespace constants = RovizeRudConstants;

namespace {

// Resolves the optional directory through `modelsDirectory` and appends the shared repository's
// folder, so root files land in one place whichever function asks.
fs::path sharedKokoroFolder(const std::optional<fs::path>& directory) {
    return modelsDirectory(directory) / folderName(Repo::kokoro);
}

void createFolderIfMissing(const fs::path& folder) {
    if (!platform::files::fileExists(folder)) {
        platform::files::createDirectory(folder, true);
    }
}

// A root file of the shared repository fetched into the "kokoro" folder unless present.
fs::path ensureRootFile(const std::string& fileName, const std::optional<fs::path>& directory) {
    const fs::path folder = sharedKokoroFolder(directory);
    platform::files::createDirectory(folder, true);
    const fs::path destination = folder / fileName;
    // Presence alone counts: a cached file is returned without a look at its contents.
    if (platform::files::fileExists(destination)) {
        return destination;
    }
    AssetDownloader::ensure({.description = fileName,
                             .remoteURL = HubFile::url(Repo::kokoro, fileName),
                             .destinationURL = destination,
                             .skipIfExists = true,
                             .transferMode = AssetDownloader::TransferMode::data()},
                            HFClient::session(), logger());
    return destination;
}

std::string remoteFile(std::string_view remoteFolder, std::string_view name) {
    // Joined with "/" on every platform because the result is a path inside the repository, not on
    // disk.
    return std::string(remoteFolder) + "/" + std::string(name);
}

// A file of the shared repository written to the destination, then "Cached <file> (<kb> KB)".
void cacheSharedFile(std::string path, std::string description, const fs::path& destination) {
    const std::size_t bytes = HubFile::fetchToFile(
        {.repo = Repo::kokoro, .path = std::move(path), .description = std::move(description)},
        destination, {}, logger());
    // Whole kilobytes, rounded down: 2047 bytes are logged as 1 KB.
    logger().info("Cached " + destination.filename().string() + " (" +
                  std::to_string(bytes / 1024) + " KB)");
}

}  // namespace

void ensureG2PAssets(const std::optional<fs::path>& directory,
                     const DownloadProgressHandler& progressHandler) {
    RovizeRudEnglishPhonemizerFiles::ensureG2PAssets(directory, progressHandler);
}

void ensureMultilingualG2PAssets(const std::optional<fs::path>& directory,
                                 const DownloadProgressHandler& progressHandler) {
    // The optional directory is resolved to the models folder here, whereas the English functions
    // pass it on as given.
    G2PModelFiles::multilingual(modelsDirectory(directory), logger())
        .download(false, progressHandler);
}

std::optional<fs::path> ensureEnglishLexicon(const std::optional<fs::path>& directory) {
    return RovizeRudEnglishPhonemizerFiles::ensureEnglishLexicon(directory);
}

void ensureEnglishFrontEnd() {
    RovizeRudEnglishPhonemizerFiles::ensureEnglishFrontEnd();
}

fs::path ensureLexiconCache(const std::string& fileName, const std::optional<fs::path>& directory) {
    return ensureRootFile(fileName, directory);
}

// Both dictionaries are required, so nothing is caught here: a failed folder creation or download
// reaches the caller, and the folder is returned only once both files have been found or fetched.
fs::path ensureMandarinG2P(const fs::path& repoDirectory, const DownloadProgressHandler&) {
    const fs::path folder = repoDirectory / constants::g2pSubdir;
    createFolderIfMissing(folder);
    for (const auto name : {constants::g2pPinyinPhrasesFile, constants::g2pPinyinSingleFile}) {
        if (platform::files::fileExists(folder / name)) {
            continue;
        }
        const std::string text(name);
        logger().info("Downloading Mandarin G2P asset '" + text + "' from " +
                      std::string(constants::g2pRemoteRepo) + "/" +
                      std::string(constants::g2pRemoteSubdir) + "/...");
        cacheSharedFile(remoteFile(constants::g2pRemoteSubdir, name), "Mandarin G2P asset " + text,
                        folder / name);
    }
    return folder;
}

// The three files count as a set: the first failure gives up on all of them and returns nothing
// instead of throwing. Files fetched before it stay on disk and are skipped next time. The folder
// is the one the Mandarin dictionaries use.
std::optional<fs::path> ensureMandarinJiebaHmm(const fs::path& repoDirectory) {
    const fs::path folder = repoDirectory / constants::g2pSubdir;
    try {
        createFolderIfMissing(folder);
    } catch (const std::exception& error) {
        logger().warning(std::string("Could not create jieba HMM cache dir: ") + error.what());
        return std::nullopt;
    }
    for (const auto name : {constants::jiebaHmmStartFile, constants::jiebaHmmTransFile,
                            constants::jiebaHmmEmitFile}) {
        if (platform::files::fileExists(folder / name)) {
            continue;
        }
        const std::string text(name);
        logger().info("Downloading jieba HMM asset '" + text + "' from " +
                      std::string(constants::g2pRemoteRepo) + "/" +
                      std::string(constants::g2pRemoteSubdir) + "/...");
        try {
            cacheSharedFile(remoteFile(constants::g2pRemoteSubdir, name), "jieba HMM asset " + text,
                            folder / name);
        } catch (const std::exception& error) {
            logger().warning("Jieba HMM asset '" + text + "' unavailable (" + error.what() +
                             "); HMM segmentation disabled.");
            return std::nullopt;
        }
    }
    return folder;
}

// Returns the g2pW folder, or nothing so that Mandarin runs on the dictionaries alone. The
// vocabulary and character files are fetched when missing, but the CoreML bundle is only looked
// for, never downloaded: without it the result is empty even when both other files arrived.
std::optional<fs::path> ensureMandarinG2pw(const fs::path& repoDirectory) {
    const fs::path folder = repoDirectory / constants::g2pwSubdir;
    try {
        createFolderIfMissing(folder);
    } catch (const std::exception& error) {
        logger().info(std::string("g2pW assets unavailable (could not create cache dir: ") +
                      error.what() + ")");
        return std::nullopt;
    }
    for (const auto name : {constants::g2pwVocabFile, constants::g2pwPolyphonicCharsFile}) {
        if (platform::files::fileExists(folder / name)) {
            continue;
        }
        const std::string text(name);
        try {
            cacheSharedFile(remoteFile(constants::g2pwRemoteSubdir, name),
                            "Mandarin g2pW asset " + text, folder / name);
        } catch (const std::exception& error) {
            logger().info("g2pW asset '" + text + "' unavailable (" + error.what() +
                          ") \u2014 Mandarin G2P will run dict-only");
            return std::nullopt;
        }
    }
    const fs::path bundle = folder / constants::g2pwModelBundle;
    if (!platform::files::fileExists(bundle)) {
        logger().info("g2pW CoreML bundle missing at " + bundle.string() +
                      " \u2014 Mandarin G2P will run dict-only");
        return std::nullopt;
    }
    return folder;
}

// Fills the same subfolder as the Mandarin dictionaries. Unlike the other loops it does not accept
// a cached file on presence alone: the file must pass validation, and a rejected one is deleted
// and fetched again.
fs::path ensureJapaneseG2P(const fs::path& repoDirectory) {
    const fs::path folder = repoDirectory / constants::g2pSubdir;
    createFolderIfMissing(folder);
    for (const auto name : constants::japaneseG2PFiles) {
        const std::string text(name);
        const fs::path destination = folder / name;
        if (platform::files::fileExists(destination)) {
            try {
                JapaneseMecabValidation::validateAsset(text, destination);
                // Only a file that passed validation skips the download; after a rejection control
                // falls through to the fetch below.
                continue;
            } catch (const std::exception& error) {
                logger().warning("Cached Japanese G2P asset '" + text + "' rejected (" +
                                 error.what() + "); re-downloading");
                std::error_code ignored;
                // The old file has to go first, because the download below is told to skip a
                // destination that exists. The error-code overload reports a failed delete without
                // throwing out of the handler.
                fs::remove_all(destination, ignored);
            }
        }
        logger().info("Downloading Japanese G2P asset '" + text + "' from " +
                      std::string(constants::g2pRemoteRepo) + "/" +
                      std::string(constants::japaneseG2PRemoteSubdir) + "/...");
        AssetDownloader::ensure(
            {.description = "Japanese G2P asset " + text,
             .remoteURL =
                 HubFile::url(Repo::kokoro, remoteFile(constants::japaneseG2PRemoteSubdir, name)),
             .destinationURL = destination,
             .skipIfExists = true,
             .transferMode = AssetDownloader::TransferMode::file()},
            HFClient::session(), logger());
    }
    return folder;
}

}  // namespace sonavex::RovizeRudResourceDownloader
