/*
 * Keeps one repository folder filled with what a configuration needs. fetch first drops a folder
 * tagged with another release, then downloads the model and side files that are missing, and
 * writes the release marker last. The tag covers the whole folder, so a stale marker costs every
 * model cached in it. A new folder whose download fails has no marker, so the next fetch starts it
 * over.
 */
#include "Sonavex/Diarizer/Nemotron3/Nemotron3ModelCache.h"

#include <set>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/Trimming.h"
#include "Sonavex/ModelNames/ModelNamesDiarization.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/ModelBundle.h"

namespace sonavex::Nemotron3ModelCache {

namespace fs = std::filesystem;
using namespace ModelNames::Nemotron3;

namespace {

const AppLogger& logger() {
    static const AppLogger shared("Nemotron3Models");
    return shared;
}

std::optional<std::string> markerTag(const fs::path& folder) {
    try {
        return platform::text::trimmingWhitespaceAndNewlines(
            platform::files::readUTF8Contents(folder / std::string(weightsVersionFile)));
    } catch (const std::exception&) {
        // A missing or unreadable marker becomes no tag, which cannot equal weightsVersion, so
        // such a folder counts as stale.
        return std::nullopt;
    }
}

}  // namespace

void discardStaleCache(const fs::path& folder) {
    if (!platform::files::fileExists(folder)) {
        return;
    }
    const auto tag = markerTag(folder);
    if (tag == weightsVersion) {
        return;
    }
    logger().info("Cached Nemotron 3 models are from " + tag.value_or("an earlier release") +
                  "; replacing with " + std::string(weightsVersion) + ".");
    platform::files::removeItem(folder);
}

fs::path fetch(const Nemotron3Config& config, const std::optional<fs::path>& cacheDirectory,
               const DownloadProgressHandler& progressHandler) {
    const Repo repo = Repo::nemotron3Diarization;
    const fs::path folder =
        cacheDirectory.value_or(ModelBundle::modelsRootDirectory()) / std::string(folderName(repo));
    const std::string modelPath = config.hubSubdirectory() + "/" + config.modelFileName;
    // Must come before the existence checks, or files of another release would pass as already
    // present.
    discardStaleCache(folder);

    if (!platform::files::fileExists(folder / modelPath / "coremldata.bin")) {
        logger().info("Downloading " + modelPath + " from " + std::string(toString(repo)) + "...");
        ModelHub::download(repo, modelPath, folder, DownloadConfig{}, progressHandler);
    }

    std::set<std::string> missing;
    for (const auto file : {silenceEmbeddingFile, preEncodeProjectionFile}) {
        // The projection is needed by the split graph alone; other configurations neither look for
        // it nor download it.
        const bool required = file == silenceEmbeddingFile || config.splitGraph;
        if (required && !platform::files::fileExists(folder / std::string(file))) {
            missing.emplace(file);
        }
    }
    if (!missing.empty()) {
        // The predicate names what to skip, so a file passes only when it is in missing.
        ModelHub::download(repo, "", folder, DownloadConfig{}, {},
                           [&](const std::string& path) { return !missing.contains(path); });
    }

    try {
        platform::files::writeAtomically(folder / std::string(weightsVersionFile),
                                         std::string(weightsVersion) + "\n");
    } catch (const std::exception&) {
        // Without the marker the next load refetches; this one has what it needs.
    }
    return folder;
}

}  // namespace sonavex::Nemotron3ModelCache
