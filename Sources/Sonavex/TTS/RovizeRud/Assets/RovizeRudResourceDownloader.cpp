/*
 * Makes stage models and voice packs present in the local cache and tells callers where they lie.
 * The variant picks the repository, its folder and its list of required files, and paths start
 * from the models folder. For models, control runs from ensureModels through repairCache to the
 * bundle's download. For a voice, ensureVoicePack cleans the name, looks on disk, then tries the
 * binary form and, for some variants, the JSON form. The functions share no state but the logger;
 * a caller that uses bundle directly has to run repairCache first.
 */
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudResourceDownloader.h"

#include <exception>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ModelNames/ModelNamesKokoro.h"
#include "Sonavex/Shared/Download/HubFile.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudModelCacheMigration.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVoicePack.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::RovizeRudResourceDownloader {

namespace fs = std::filesystem;

namespace {

// The stage bundles with the variant's vocabulary and default voice (and, for Mandarin, the
// polyphone model): the names the repository download brings.
std::set<std::string> requiredFiles(RovizeRudVariant variant) {
    // English, Spanish and French share one list, as they share one repository, so they leave the
    // switch for the common return.
    switch (variant) {
        case RovizeRudVariant::mandarin:
            return ModelNames::RovizeRud::requiredModelsZh();
        case RovizeRudVariant::japanese:
            return ModelNames::RovizeRud::requiredModelsJa();
        case RovizeRudVariant::english:
        case RovizeRudVariant::spanish:
        case RovizeRudVariant::french:
            break;
    }
    return ModelNames::RovizeRud::requiredModels();
}

// Each character whose first scalar is a letter or a number, and "_".
std::string voiceFileStem(const std::string& voice) {
    // Filtering whole characters keeps a letter together with its combining marks. "af_x" stays as
    // it is, "../af" becomes "af" and "my-voice" becomes "myvoice", so different requests can end
    // at one file.
    std::string kept;
    for (const auto& character : platform::text::graphemeClusters(voice)) {
        const char32_t first = platform::text::unicodeScalars(character).front();
        if (first == U'_' || platform::text::isLetter(first) ||
            platform::text::hasNumericType(first)) {
            kept += character;
        }
    }
    return kept;
}

// The repository path of a file below the variant's folder of the repository.
std::string remotePathInRepository(RovizeRudVariant variant, const std::string& relativePath) {
    // A repository without a subfolder is addressed by the relative path alone. With a subfolder
    // "sub", "voices/x.bin" is asked for as "sub/voices/x.bin".
    const auto folder = subPath(repo(variant));
    return folder ? std::string(*folder) + "/" + relativePath : relativePath;
}

// A body of the wrong size and a failed request look the same to the caller: no value, so it can
// go on to the next form.
std::optional<std::string> fetchBinaryVoice(RovizeRudVariant variant, const std::string& name,
                                            const std::string& relativePath) {
    try {
        auto body = HubFile::fetch({.repo = repo(variant),
                                    .path = remotePathInRepository(variant, relativePath),
                                    .description = name + " voice pack"},
                                   logger());
        if (body.size() == voicePackByteCount) {
            return body;
        }
    } catch (const std::exception&) {
        // Any failure of the binary form leads to the JSON form or to voiceNotFound.
    }
    return std::nullopt;
}

// The JSON form's values in the binary layout, with the JSON body's length; none when it cannot
// be fetched or read.
std::optional<std::pair<std::string, std::size_t>> fetchJSONVoice(RovizeRudVariant variant,
                                                                  const std::string& name) {
    // Parsing goes through the voice pack type, which rejects a wrong count or a non-finite value,
    // so the returned bytes are 522240 long. The length beside them is used only for the caller's
    // log line.
    try {
        const auto body = HubFile::fetch({.repo = repo(variant),
                                          .path = "voices/" + name + ".json",
                                          .description = name + " voice pack (json)"},
                                         logger());
        return std::pair{RovizeRudVoicePack::loadJSON(body).binaryData(), body.size()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

const AppLogger& logger() {
    // The local static is built once, at the first call, even when several threads arrive
    // together.
    static const AppLogger instance("RovizeRudResourceDownloader");
    return instance;
}

fs::path modelsDirectory(const std::optional<fs::path>& directory) {
    return directory ? *directory : TtsCacheDirectory::ensure() / modelsSubdirectory;
}

fs::path repositoryDirectory(RovizeRudVariant variant, const std::optional<fs::path>& directory) {
    return modelsDirectory(directory) / folderName(repo(variant));
}

ModelBundle bundle(RovizeRudVariant variant, const std::optional<fs::path>& directory) {
    return {
        {.repo = repo(variant),
         .root = modelsDirectory(directory),
         .requiredFiles = requiredFiles(variant),
         .variant = std::nullopt,
         .presence = BundlePresence::exists,
         .notes = {.alreadyPresentAt = "Kokoro " + rawValue(variant) + " models found in cache at ",
                   .downloading =
                       "Downloading Kokoro " + rawValue(variant) + " models from HuggingFace..."},
         .errors = {.modelNotFound =
                        [](const std::string& name) {
                            // The error is returned as a pointer, not thrown here, which leaves
                            // the throw to the bundle.
                            return std::make_exception_ptr(RovizeRudError::modelNotLoaded(name));
                        }}},
        logger()};
}

void repairCache(RovizeRudVariant variant, const std::optional<fs::path>& directory,
                 const DownloadProgressHandler& progressHandler) {
    // Resolved once and used for both arguments, so the repository folder given to the migration
    // lies inside the models folder given with it.
    const fs::path models = modelsDirectory(directory);
    RovizeRudModelCacheMigrationCoordinator::shared().repairIfNeeded(
        repo(variant), models, models / folderName(repo(variant)), progressHandler);
}

fs::path ensureModels(RovizeRudVariant variant, const std::optional<fs::path>& directory,
                      const DownloadProgressHandler& progressHandler) {
    // This has to come first: the bundle's presence test looks at existence alone and would accept
    // a cached file that the migration still has to deal with.
    repairCache(variant, directory, progressHandler);
    return bundle(variant, directory).download(false, progressHandler);
}

fs::path ensureVoicePack(const std::string& voice, const fs::path& repoDirectory,
                         RovizeRudVariant variant) {
    // Paths, requests and log lines use the cleaned name; the errors carry the caller's spelling.
    const std::string name = voiceFileStem(voice);
    if (name.empty()) {
        throw RovizeRudError::downloadFailed("Invalid voice name: " + voice);
    }
    const std::string relativePath = (useVoicesSubdir(variant) ? "voices/" : "") + name + ".bin";
    const fs::path local = repoDirectory / relativePath;
    if (platform::files::fileExists(local)) {
        return local;
    }
    // On a first fetch the folder may not exist yet, and both writes below put their file straight
    // into it.
    if (!platform::files::fileExists(local.parent_path())) {
        platform::files::createDirectory(local.parent_path(), true);
    }
    logger().info("Downloading voice pack '" + name + "' (" + rawValue(variant) +
                  ") from HuggingFace...");

    if (const auto body = fetchBinaryVoice(variant, name, relativePath)) {
        // The body is complete and its size checked before the write, so a failed fetch leaves no
        // file that the existence test above would accept next time.
        platform::files::writeAtomically(local, *body);
        logger().info("Downloaded voice pack '" + name + "' (" +
                      std::to_string(body->size() / 1024) + " KB)");
        return local;
    }
    // The JSON form is tried only for variants without a voices folder. Its result is stored under
    // the same ".bin" name, so later calls find it on disk and neither fetch nor convert again.
    if (!useVoicesSubdir(variant)) {
        if (const auto converted = fetchJSONVoice(variant, name)) {
            platform::files::writeAtomically(local, converted->first);
            // The target size can be fixed text because a converted pack has one possible length:
            // 522240 / 1024 = 510.
            logger().info("Converted voice pack '" + name + "' from voices/" + name + ".json (" +
                          std::to_string(converted->second / 1024) + " KB \u2192 510 KB)");
            return local;
        }
    }
    throw RovizeRudError::voiceNotFound(voice, variant, knownVoices(variant));
}

}  // namespace sonavex::RovizeRudResourceDownloader
