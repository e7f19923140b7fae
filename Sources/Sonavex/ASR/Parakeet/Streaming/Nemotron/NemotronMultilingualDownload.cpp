/*
 * Maps a language code and chunk length to a cached variant folder, and fills or repairs that
 * folder from the model hub. The path helpers build on one another, so downloading, the cache
 * check and preloading agree on one location. A download first asks whether the cached variant is
 * whole, and only a whole one has its tokenizer inspected and, if damaged, replaced. The preload
 * wraps both steps in the hub's recovery, which may run them again. All state lives on disk.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDownload.h"

#include <array>
#include <exception>
#include <set>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex::NemotronMultilingualDownload {

namespace {

namespace fs = std::filesystem;

// These are compared with a lower-cased code, so they must stay in lower case themselves.
constexpr std::array<std::string_view, 6> latinPrefixes = {"en", "es", "fr", "it", "pt", "de"};

// A decimal integer with an optional sign, as a JSON key may spell a token id.
std::optional<std::int64_t> decimalKey(const std::string& key) {
    // A sign moves the first digit to index 1. The length check below then refuses both a lone "-"
    // (1 == 1) and the empty key (0 == 0).
    std::size_t digitsFrom = key.starts_with('+') || key.starts_with('-') ? 1 : 0;
    if (digitsFrom == key.size()) {
        return std::nullopt;
    }
    // Each character is checked first because stoll alone would read "12a" as 12 and skip leading
    // spaces.
    for (std::size_t i = digitsFrom; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') {
            return std::nullopt;
        }
    }
    // With only digits left, stoll can still throw for a number beyond 64 bits. Such a key counts
    // as no id.
    try {
        return std::stoll(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The name the model of this stem has in the folder, compiled first, or none.
std::optional<std::string> presentModel(const fs::path& folder, const std::string& stem) {
    // With both forms in the folder only the compiled one is named, so the state of a package
    // beside it does not affect the completeness check.
    for (const std::string& name : {stem + ".mlmodelc", stem + ".mlpackage"}) {
        if (platform::files::fileExists(folder / name)) {
            return name;
        }
    }
    return std::nullopt;
}

// The predicate picks the paths to leave out: a package itself and everything inside it, since the
// match is on the whole path.
void fetch(const std::string& subPath, const fs::path& repositoryFolder,
           const DownloadProgressHandler& progressHandler) {
    ModelHub::download(
        Repo::nemotronMultilingual, subPath, repositoryFolder, DownloadConfig{}, progressHandler,
        [](const std::string& path) { return path.find(".mlpackage") != std::string::npos; });
}

}  // namespace

// The first matching prefix decides, and a region or longer spelling after it is ignored: "PT-br"
// becomes "pt-br", matches "pt" and gives "latin", while "ja" matches none.
std::string languageDirectory(std::string_view languageCode) {
    const std::string lower = platform::text::lowercased(languageCode);
    for (const std::string_view prefix : latinPrefixes) {
        if (lower.starts_with(prefix)) {
            return "latin";
        }
    }
    return "multilingual";
}

std::string variantSubPath(std::string_view languageCode, std::int64_t chunkMs) {
    return languageDirectory(languageCode) + "/" + std::to_string(chunkMs) + "ms";
}

fs::path variantFolder(std::string_view languageCode, std::int64_t chunkMs,
                       const std::optional<fs::path>& base) {
    const fs::path root = base.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
    return root / std::string(folderName(Repo::nemotronMultilingual)) /
           variantSubPath(languageCode, chunkMs);
}

// Collects the names that should be whole while looking for the required models, then has the
// cache check them all in one call at the end.
bool variantIsComplete(const fs::path& folder) {
    std::set<std::string> present = {"metadata.json", "tokenizer.json"};
    const auto encoder = presentModel(folder, "encoder");
    if (!encoder) {
        return false;
    }
    present.insert(*encoder);
    // A fused network, or the bare decoder and joint together.
    bool decodePath = false;
    // The loop does not stop at the first fused network. Every one found joins the set, so a
    // half-downloaded second network makes the variant incomplete even when the first is whole.
    for (const char* fused : {"decoder_joint_argmax", "decoder_joint_noencproj", "decoder_joint"}) {
        if (const auto model = presentModel(folder, fused)) {
            present.insert(*model);
            decodePath = true;
        }
    }
    const auto decoder = presentModel(folder, "decoder");
    const auto joint = presentModel(folder, "joint");
    // A decoder without a joint, or the reverse, neither makes a decode path nor joins the files
    // to be checked.
    if (decoder && joint) {
        present.insert(*decoder);
        present.insert(*joint);
        decodePath = true;
    }
    return decodePath && ModelCache::incompleteFiles(folder, present).empty();
}

bool tokenizerHasCorruptBlankEntry(const fs::path& tokenizerPath, const fs::path& metadataPath) {
    try {
        const auto config = NemotronMultilingualStreamingConfig::fromMetadata(metadataPath);
        const auto json =
            platform::json::Value::parse(platform::files::readContents(tokenizerPath));
        if (!json.is_object()) {
            return false;
        }
        // A first pass makes sure every value is a string. A file of another shape is not judged
        // damaged, and the second pass can then read each value as a string without a type error.
        for (const auto& [key, value] : json.items()) {
            if (!value.is_string()) {
                return false;
            }
        }
        for (const auto& [key, value] : json.items()) {
            if (value.get<std::string>() != "<blank>") {
                continue;
            }
            // Keys are compared as numbers, not text. With a blankIdx of 100, "<blank>" under
            // "100" or "+100" is accepted, under "7" it is reported, and under "x" it is ignored.
            if (const auto id = decimalKey(key); id && *id != config.blankIdx) {
                return true;
            }
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

fs::path downloadVariant(std::string_view languageCode, std::int64_t chunkMs,
                         const std::optional<fs::path>& base,
                         const DownloadProgressHandler& progressHandler) {
    const AppLogger logger("NemotronMultilingualStreaming");
    const std::string subPath = variantSubPath(languageCode, chunkMs);
    const fs::path folder = variantFolder(languageCode, chunkMs, base);
    // Two levels up undoes the group and chunk parts: from
    // ".../nemotron-multilingual/latin/1120ms" to ".../nemotron-multilingual". The fetch takes the
    // sub-path separately, so it needs the repository folder.
    const fs::path repositoryFolder = folder.parent_path().parent_path();
    if (!variantIsComplete(folder)) {
        logger.info("Downloading multilingual variant " + subPath + " (.mlmodelc only)...");
        fetch(subPath, repositoryFolder, progressHandler);
        return folder;
    }
    const fs::path tokenizer = folder / "tokenizer.json";
    if (!tokenizerHasCorruptBlankEntry(tokenizer, folder / "metadata.json")) {
        logger.info("Using cached multilingual variant at " + folder.string());
        return folder;
    }
    logger.warning("Cached tokenizer.json at " + tokenizer.string() +
                   " has a corrupt duplicate '<blank>' entry \u2014 re-downloading the fixed file");
    fs::path backup = tokenizer;
    // Appending keeps the full name, giving "tokenizer.json.corrupt" in the same folder.
    backup += ".corrupt";
    try {
        platform::files::removeItemIfPresent(backup);
    } catch (const std::exception&) {
        // The move below reports a backup that is still in the way.
    }
    // The old file is set aside rather than deleted, so it can come back if the fetch fails. This
    // move stands outside the try blocks: if it throws, the error reaches the caller before
    // anything is fetched.
    platform::files::moveItem(tokenizer, backup);
    try {
        fetch(subPath, repositoryFolder, progressHandler);
    } catch (const std::exception& error) {
        try {
            // The failed fetch may have left a new file under this name, which has to go before
            // the old one returns.
            platform::files::removeItemIfPresent(tokenizer);
            platform::files::moveItem(backup, tokenizer);
        } catch (const std::exception&) {
            // Keeping the cached copy is all that is left to try.
        }
        logger.warning(std::string("Could not re-download tokenizer.json (") + error.what() +
                       "); keeping the cached copy");
        return folder;
    }
    try {
        platform::files::removeItemIfPresent(backup);
    } catch (const std::exception&) {
        // A leftover backup is replaced by the next repair.
    }
    logger.info("Repaired tokenizer.json for " + subPath);
    return folder;
}

SharedNemotronMultilingualModels downloadAndPreloadShared(
    std::string_view languageCode, std::int64_t chunkMs, const std::optional<fs::path>& base,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const DownloadProgressHandler& progressHandler) {
    const std::string subPath = variantSubPath(languageCode, chunkMs);
    const fs::path folder = variantFolder(languageCode, chunkMs, base);
    // The callbacks may run a second time after a recovery. That works because `folder` depends
    // only on the arguments and is the same path downloadVariant returns, so its result can be
    // ignored. The file names are relative to the repository folder and therefore carry the
    // variant's sub-path.
    return ModelHub::loadWithRecovery(
        Repo::nemotronMultilingual,
        base.value_or(MLModelConfigurationUtils::defaultModelsDirectory()),
        {subPath + "/metadata.json", subPath + "/tokenizer.json"},
        [&] { downloadVariant(languageCode, chunkMs, base, progressHandler); },
        [&] { return SharedNemotronMultilingualModels::preloadShared(folder, configuration); });
}

}  // namespace sonavex::NemotronMultilingualDownload
