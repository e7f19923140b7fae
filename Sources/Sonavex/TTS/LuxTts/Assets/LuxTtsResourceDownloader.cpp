#include "Sonavex/TTS/LuxTts/Assets/LuxTtsResourceDownloader.h"

#include <algorithm>
#include <exception>
#include <set>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNamesLuxTts.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::LuxTtsResourceDownloader {

namespace {

namespace fs = std::filesystem;

const AppLogger& luxTtsDownloaderLogger() {
    static const AppLogger logger("LuxTtsResourceDownloader");
    return logger;
}

}  // namespace

fs::path ensureModels(const std::optional<fs::path>& directory, const std::string& variant,
                      const DownloadProgressHandler& progressHandler) {
    const fs::path base = directory ? *directory : TtsCacheDirectory::ensureModels();
    const fs::path folder = base / folderName(Repo::luxtts);
    const std::set<std::string> required = ModelNames::LuxTts::requiredFiles(variant);
    if (std::all_of(required.begin(), required.end(), [&](const std::string& path) {
            return platform::files::fileExists(folder / path);
        })) {
        luxTtsDownloaderLogger().info("LuxTTS assets found in cache at " + folder.string());
        return folder;
    }
    luxTtsDownloaderLogger().info("Downloading LuxTTS CoreML assets (" + variant +
                                  "/) from HuggingFace\u2026");
    try {
        ModelHub::download(Repo::luxtts, base, variant, {}, DownloadConfig{}, progressHandler);
    } catch (const std::exception& error) {
        throw LuxTtsError::downloadFailed(error.what());
    }
    return folder;
}

}  // namespace sonavex::LuxTtsResourceDownloader
