#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/RemoteFile.h"

namespace sonavex {

// The engine's model cache on disk: one folder per repository entry below the models folder,
// holding the entry's files at their repository paths (less the entry's sub-path), compiled
// models as ".mlmodelc" folders with "coremldata.bin", and the revision marker
// ".sonavex-revision" for entries pinned to a revision other than "main". These functions
// know that layout and keep it sound; they keep no state and take no lock.
class ModelCache {
  public:
    ModelCache() = delete;

    // What an unmarked folder of a pinned repository (written before markers existed) holds,
    // as paths relative to the folder.
    struct LegacyCacheContents {
        // Compiled model folders; "" when the repository folder itself is one.
        std::set<std::string> bundles;
        // Regular files outside compiled model folders, without partial downloads.
        std::set<std::string> files;

        bool operator==(const LegacyCacheContents&) const = default;
    };

    // Keeps the folder when its marker names `revision` (or, for "main", when there is no
    // marker); otherwise empties it and writes the marker. Creates the folder when needed.
    static void prepareForDownload(const std::filesystem::path& repositoryFolder,
                                   const std::string& revision);

    // The contents of a legacy folder; none when the revision is "main", a marker exists, or
    // there is no folder.
    static std::optional<LegacyCacheContents> legacyCacheContents(
        const std::filesystem::path& repositoryFolder, const std::string& revision);

    // Keeps the files of a legacy folder whose content hashes match the listing (compiled
    // model folders only whole), deletes the rest, and marks the folder with `revision`.
    // A listed path that would leave the folder fails the whole adoption with
    // DownloadError::invalidResponse before anything is deleted.
    static void adoptLegacyCache(const std::filesystem::path& repositoryFolder,
                                 const std::string& revision, const std::vector<RemoteFile>& files,
                                 const std::optional<std::string>& subPath);

    // The names with nothing at their path in the folder, sorted.
    static std::vector<std::string> missingModels(const std::filesystem::path& repositoryFolder,
                                                  const std::set<std::string>& models);

    // The names that are missing, or compiled models that are unsound or still hold a partial
    // download, sorted. Never throws.
    static std::vector<std::string> incompleteFiles(const std::filesystem::path& repositoryFolder,
                                                    const std::set<std::string>& requiredFiles);

    // Throws a Cocoa file error (with the path and a description naming the model) unless the
    // path is a folder holding "coremldata.bin".
    static void validateCompiledModelLayout(const std::filesystem::path& modelPath,
                                            const std::string& name);

    // Whether the path is a folder holding "coremldata.bin": a compiled model's layout, whatever
    // its content. Never throws; logs nothing.
    static bool hasCompiledModelLayout(const std::filesystem::path& modelPath);

    // Creates the folder and the folders above it, replacing any file that blocks the way.
    static void createDirectoryRobustly(const std::filesystem::path& folder);

    // Deletes a damaged repository folder. Never throws: a folder that cannot be deleted is
    // left for the next download to overwrite.
    static void purgeCorruptedCache(const std::filesystem::path& repositoryFolder);

    // "<relative path> (<local>/<listed> bytes)" for every local file smaller than listed,
    // sorted. Listed sizes of 0 or less are never reported.
    static std::vector<std::string> undersizedFiles(const std::vector<RemoteFile>& remote,
                                                    const std::filesystem::path& repositoryFolder,
                                                    const std::optional<std::string>& subPath);

    // Whether the failure says that a file does not exist, on it or in its underlying chain.
    static bool isMissingFile(const std::exception& error);

    static const AppLogger& logger();

  private:
    static std::optional<platform::files::FileAttributes> attributesIfPresent(
        const std::filesystem::path& path);
    static bool hasMatchingContent(const RemoteFile& file, const std::filesystem::path& localFile);
};

}  // namespace sonavex
