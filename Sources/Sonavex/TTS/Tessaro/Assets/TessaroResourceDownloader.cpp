#include "Sonavex/TTS/Tessaro/Assets/TessaroResourceDownloader.h"

#include <algorithm>
#include <exception>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNamesOtherSynthesizers.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::TessaroResourceDownloader {

namespace fs = std::filesystem;

namespace {

const AppLogger& tessaroDownloaderLogger() {
    static const AppLogger logger("TessaroResourceDownloader");
    return logger;
}

}  // namespace

fs::path ensureModels(TessaroVariant variant, const std::optional<fs::path>& directory,
                      const DownloadProgressHandler& progressHandler) {
    const fs::path root = directory ? *directory : TtsCacheDirectory::ensureModels();
    const Repo repository = repo(variant);
    const fs::path folder = root / folderName(repository);
    const std::string raw(toString(variant));
    const auto& required = ModelNames::Tessaro::requiredModels();
    if (std::ranges::all_of(required, [&](const std::string& name) {
            return platform::files::fileExists(folder / name);
        })) {
        tessaroDownloaderLogger().info("Tessaro " + raw + " models found in cache at " +
                                       folder.string());
        return folder;
    }
    tessaroDownloaderLogger().info("Downloading Tessaro " + raw +
                                   " CoreML models from HuggingFace\u2026");
    try {
        ModelHub::download(repository, root, std::nullopt, {}, DownloadConfig{}, progressHandler);
    } catch (const std::exception& error) {
        throw TessaroError::downloadFailed(error.what());
    }
    return folder;
}

}  // namespace sonavex::TessaroResourceDownloader
