#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ResourceDownloader.h"

#include <algorithm>
#include <exception>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNamesSupertonic3.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::Supertonic3ResourceDownloader {

namespace fs = std::filesystem;

namespace {

const AppLogger& supertonic3DownloaderLogger() {
    static const AppLogger logger("Supertonic3ResourceDownloader");
    return logger;
}

fs::path supertonic3Root(const std::optional<fs::path>& directory) {
    if (directory) {
        return *directory;
    }
    return TtsCacheDirectory::ensureModels();
}

fs::path supertonic3RepositoryFolder(const fs::path& root) {
    return root / folderName(Repo::supertonic3);
}

}  // namespace

fs::path ensureModels(const std::optional<fs::path>& directory,
                      const std::optional<std::string>& veVariant,
                      const DownloadProgressHandler& progressHandler) {
    const fs::path root = supertonic3Root(directory);
    const fs::path folder = supertonic3RepositoryFolder(root);
    const auto required = ModelNames::Supertonic3::requiredFiles(
        veVariant ? std::optional<std::string_view>(*veVariant) : std::nullopt);
    if (std::ranges::all_of(required, [&](const std::string& name) {
            return platform::files::fileExists(folder / name);
        })) {
        supertonic3DownloaderLogger().info("Supertonic-3 assets found in cache at " +
                                           folder.string());
        return folder;
    }
    supertonic3DownloaderLogger().info(
        "Downloading Supertonic-3 CoreML assets from HuggingFace\u2026");
    try {
        ModelHub::download(Repo::supertonic3, root, veVariant, {}, DownloadConfig{},
                           progressHandler);
    } catch (const std::exception& error) {
        throw Supertonic3Error::downloadFailed(error.what());
    }
    return folder;
}

fs::path downloadVoiceStyle(Supertonic3Voice voice, const std::optional<fs::path>& directory,
                            const DownloadProgressHandler& progressHandler) {
    const fs::path folder = supertonic3RepositoryFolder(supertonic3Root(directory));
    const std::string relativePath = fileName(voice);
    const std::string raw(rawValue(voice));
    const fs::path file = folder / relativePath;
    if (platform::files::fileExists(file)) {
        supertonic3DownloaderLogger().info("Supertonic-3 voice " + raw + " found in cache");
        return file;
    }
    supertonic3DownloaderLogger().info("Downloading Supertonic-3 voice " + raw +
                                       " from HuggingFace\u2026");
    try {
        ModelHub::download(Repo::supertonic3, "voice_styles", folder, DownloadConfig{},
                           progressHandler,
                           [&](const std::string& path) { return path != relativePath; });
    } catch (const std::exception& error) {
        throw Supertonic3Error::downloadFailed("voice " + raw + ": " + error.what());
    }
    if (!platform::files::fileExists(file)) {
        throw Supertonic3Error::downloadFailed("voice " + raw + " missing after download");
    }
    return file;
}

Supertonic3VoiceStyle loadVoiceStyle(Supertonic3Voice voice,
                                     const std::optional<fs::path>& directory,
                                     const DownloadProgressHandler& progressHandler) {
    return Supertonic3VoiceStyle::load(downloadVoiceStyle(voice, directory, progressHandler));
}

}  // namespace sonavex::Supertonic3ResourceDownloader
