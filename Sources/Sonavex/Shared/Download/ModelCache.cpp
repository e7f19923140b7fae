/*
 * Checks, prepares and repairs the cached folders that models are loaded from. Before a download,
 * prepareForDownload makes sure the folder belongs to the wanted revision. The completeness checks
 * turn names into lists of what must be fetched, and the compiled-model checks look at layout
 * only, not at content. After a failed load, purgeCorruptedCache clears the way for a new download
 * and undersizedFiles compares what is on disk with the hub's listing. The disk is the only state,
 * so another process changing the folder can make an answer stale.
 */
#include "Sonavex/Shared/Download/ModelCache.h"

#include <algorithm>

#include "Platform/Errors/CocoaError.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/FileError.h"
#include "Sonavex/Shared/Download/RepositoryPaths.h"
#include "Sonavex/Shared/Download/RevisionMarker.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::files::DirectoryEnumerator;

namespace {

constexpr std::string_view compiledModelDataFile = "coremldata.bin";

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

platform::Error modelFileError(platform::CocoaErrorCode code, const fs::path& path,
                               std::string description) {
    return platform::cocoaError(code,
                                {.localizedDescription = std::move(description), .filePath = path});
}

// Searches the whole tree below the folder, since a compiled model keeps files in subfolders. A
// folder that cannot be enumerated counts as holding none.
bool holdsPartialDownload(const fs::path& folder) {
    auto enumerator = DirectoryEnumerator::make(folder);
    if (!enumerator) {
        return false;
    }
    while (const auto entry = enumerator->next()) {
        if (entry->extension() == ".partial") {
            return true;
        }
    }
    return false;
}

}  // namespace

const AppLogger& ModelCache::logger() {
    static const AppLogger instance("DownloadUtils");
    return instance;
}

void ModelCache::prepareForDownload(const fs::path& repositoryFolder, const std::string& revision) {
    // Files of two revisions must not mix in one folder, so a mismatch empties it rather than
    // letting the download fill the gaps.
    if (RevisionMarker::matches(repositoryFolder, revision)) {
        platform::files::createDirectory(repositoryFolder, true);
        return;
    }
    platform::files::removeItemIfPresent(repositoryFolder);
    platform::files::createDirectory(repositoryFolder, true);
    // "main" is recorded by the absence of a marker, so only other revisions write one. The folder
    // has to exist by then, which is why it is created first.
    if (revision != RevisionMarker::mainRevision) {
        RevisionMarker::write(repositoryFolder, revision);
    }
}

std::vector<std::string> ModelCache::missingModels(const fs::path& repositoryFolder,
                                                   const std::set<std::string>& models) {
    std::vector<std::string> missing;
    for (const auto& name : models) {
        // A name that would leave the folder cannot be one of its files.
        if (!RepositoryPaths::isSafeRelativePath(name) ||
            !platform::files::fileExists(repositoryFolder / name)) {
            missing.push_back(name);
        }
    }
    return sorted(std::move(missing));
}

std::vector<std::string> ModelCache::incompleteFiles(const fs::path& repositoryFolder,
                                                     const std::set<std::string>& requiredFiles) {
    std::vector<std::string> incomplete;
    for (const auto& name : requiredFiles) {
        // An unsafe name is reported without touching the disk: joining an absolute name with `/`
        // would drop the folder and look at that name alone.
        if (!RepositoryPaths::isSafeRelativePath(name)) {
            incomplete.push_back(name);
            continue;
        }
        const auto path = repositoryFolder / name;
        // For a plain file, being there is enough; its size and content are not looked at.
        if (!name.ends_with(".mlmodelc")) {
            if (!platform::files::fileExists(path)) {
                incomplete.push_back(name);
            }
            continue;
        }
        try {
            // The thrown error serves only as a "no" here, which keeps the promise not to throw
            // for a model that is missing or badly laid out.
            validateCompiledModelLayout(path, name);
        } catch (const std::exception&) {
            incomplete.push_back(name);
            continue;
        }
        // A model can have its "coremldata.bin" while another of its files is still arriving, so a
        // sound layout alone does not make it complete.
        if (holdsPartialDownload(path)) {
            incomplete.push_back(name);
        }
    }
    return sorted(std::move(incomplete));
}

bool ModelCache::hasCompiledModelLayout(const fs::path& modelPath) {
    try {
        const auto dataFile = modelPath / compiledModelDataFile;
        return platform::files::isDirectory(modelPath) && platform::files::fileExists(dataFile) &&
               !platform::files::isDirectory(dataFile);
    } catch (const std::exception&) {
        return false;
    }
}

// The checks run from the outside in, so the error names the first thing wrong: nothing there
// gives fileNoSuchFile, while a plain file in the model's place or a missing data file gives
// fileReadCorruptFile. A folder named "coremldata.bin" counts as missing.
void ModelCache::validateCompiledModelLayout(const fs::path& modelPath, const std::string& name) {
    using platform::CocoaErrorCode;
    if (!platform::files::fileExists(modelPath)) {
        throw modelFileError(CocoaErrorCode::fileNoSuchFile, modelPath,
                             "Model file not found: " + name);
    }
    if (!platform::files::isDirectory(modelPath)) {
        throw modelFileError(CocoaErrorCode::fileReadCorruptFile, modelPath,
                             "Model path is not a directory: " + name);
    }
    const auto dataFile = modelPath / compiledModelDataFile;
    if (!platform::files::fileExists(dataFile) || platform::files::isDirectory(dataFile)) {
        logger().error("Missing coremldata.bin in " + name);
        throw modelFileError(CocoaErrorCode::fileReadCorruptFile, dataFile,
                             "Missing coremldata.bin in model: " + name);
    }
}

void ModelCache::createDirectoryRobustly(const fs::path& folder) {
    if (platform::files::isDirectory(folder)) {
        return;
    }
    fs::path current;
    // Walks down from the root. For "/m/repo/x" with a plain file at "/m/repo", that file is
    // removed and made a folder; then "x" is found missing and the rest is created in one call.
    for (const auto& component : folder) {
        current /= component;
        // The root cannot be created or replaced, and a trailing slash yields an empty last
        // component; both are passed over.
        if (component.empty() || current == current.root_path()) {
            continue;
        }
        if (!platform::files::fileExists(current)) {
            // Below a missing component nothing can block the way, so the walk can stop here.
            platform::files::createDirectory(folder, true);
            return;
        }
        if (!platform::files::isDirectory(current)) {
            logger().warning("Removing file blocking directory creation: " + current.string());
            platform::files::removeItemIfPresent(current);
            platform::files::createDirectory(current, false);
        }
    }
}

void ModelCache::purgeCorruptedCache(const fs::path& repositoryFolder) {
    try {
        if (platform::files::removeItemIfPresent(repositoryFolder)) {
            logger().info("Successfully deleted corrupted cache at " + repositoryFolder.string());
        }
    } catch (const std::exception& failure) {
        // A folder that is already gone is what the purge wanted, so it is not logged as a
        // failure.
        if (isMissingFile(failure)) {
            return;
        }
        // The error stops here so that the recovery can go on to its new download.
        logger().warning("Failed to delete cache: " +
                         platform::Error::from(failure).localizedDescription());
        logger().info("Will attempt to overwrite during re-download");
    }
}

std::vector<std::string> ModelCache::undersizedFiles(const std::vector<RemoteFile>& remote,
                                                     const fs::path& repositoryFolder,
                                                     const std::optional<std::string>& subPath) {
    std::vector<std::string> undersized;
    for (const auto& file : remote) {
        // Without a positive listed size there is nothing to compare with, and an unsafe path must
        // not be joined to the folder.
        if (file.size <= 0 || !RepositoryPaths::isSafeRelativePath(file.path)) {
            continue;
        }
        const auto relative = RepositoryPaths::relativePath(file.path, subPath);
        std::int64_t localSize = 0;
        try {
            localSize =
                platform::files::attributesOfItem(repositoryFolder / relative).size.value_or(0);
        } catch (const std::exception&) {
            // A file that is absent or cannot be examined counts as 0 bytes and is therefore
            // reported.
            localSize = 0;
        }
        // Only smaller files are reported, larger ones are not. For "a.bin" with 100 bytes on disk
        // and 250 listed, the entry reads "a.bin (100/250 bytes)".
        if (localSize < file.size) {
            undersized.push_back(relative + " (" + std::to_string(localSize) + "/" +
                                 std::to_string(file.size) + " bytes)");
        }
    }
    return sorted(std::move(undersized));
}

bool ModelCache::isMissingFile(const std::exception& error) {
    return platform::files::isMissingFileError(platform::Error::from(error));
}

// Only a missing file becomes none. Other failures, such as a denied permission, still escape, so
// that a caller does not take an unreadable file for an absent one.
std::optional<platform::files::FileAttributes> ModelCache::attributesIfPresent(
    const fs::path& path) {
    try {
        return platform::files::attributesOfItem(path);
    } catch (const std::exception& failure) {
        if (isMissingFile(failure)) {
            return std::nullopt;
        }
        throw;
    }
}

}  // namespace sonavex
