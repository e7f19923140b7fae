/*
 * Runs a repository download from listing to final check. It first gathers the required names and
 * lists the matching hub files, then lets the cache adopt or prepare the local folder, and only
 * then fetches what is absent, one file after another. The same revision goes to the listing, the
 * cache steps and every fetch, so they must not be given different ones. Progress is counted in
 * listed bytes, and a last look at the folder decides whether the call succeeds.
 */
#include "Sonavex/Shared/Download/RepositoryDownload.h"

#include <algorithm>
#include <unordered_set>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNames.h"
#include "Sonavex/Shared/Download/CheckedTreeListing.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/HubLogger.h"
#include "Sonavex/Shared/Download/ListingSession.h"
#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"
#include "Sonavex/Shared/Download/ProgressReporter.h"
#include "Sonavex/Shared/Download/RepositoryFileFetch.h"
#include "Sonavex/Shared/Download/RepositoryListing.h"
#include "Sonavex/Shared/Download/RepositoryPaths.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

// Fetching fills the first half of the progress scale.
constexpr double downloadPhaseWeight = 0.5;

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Under a sub-path the listing keeps only model packages and companion files; required plain
// files that the sub-path lacks are looked for at the top of the repository.
std::vector<RemoteFile> plainFilesLackingInSubPath(const std::vector<RemoteFile>& listing,
                                                   const std::set<std::string>& requiredNames,
                                                   const std::string& remote,
                                                   const std::string& revision,
                                                   const HFTreeLister::FetchFunction& fetch) {
    std::unordered_set<std::string> listedNames;
    for (const auto& file : listing) {
        listedNames.insert(lastComponent(file.path));
    }
    std::unordered_set<std::string> lacking;
    for (const auto& name : requiredNames) {
        // Model packages are directories, so they can never appear as a file name in the listing
        // and are left out of the search. Plain names are compared by last component only.
        if (!name.ends_with(".mlmodelc") && !name.ends_with(".mlpackage") &&
            !listedNames.contains(lastComponent(name))) {
            lacking.insert(name);
        }
    }
    if (lacking.empty()) {
        return {};
    }
    return listTreeChecked(
        remote, revision, "",
        [&](const std::string& path, bool isDirectory) {
            // Refusing every directory keeps this listing at the top level.
            return !isDirectory && lacking.contains(lastComponent(path));
        },
        fetch);
}

// An unknown size of -1 counts as 0, so it cannot lower the byte sums.
std::int64_t listedBytes(const RemoteFile& file) {
    return std::max<std::int64_t>(file.size, 0);
}

}  // namespace

void downloadRepository(
    Repo repo, const fs::path& directory, const std::optional<std::string>& variant,
    const std::set<std::string>& additionalModelNames, const DownloadConfig& config,
    const DownloadProgressHandler& progressHandler,
    const std::optional<platform::net::URLSessionConfiguration>& configuration) {
    const std::string folder(folderName(repo));
    if (HFClient::offlineMode()) {
        throw DownloadError::networkDisabled("download(" + folder + ")");
    }
    auto requiredNames = ModelNames::getRequiredModelNames(repo, variant);
    // The caller's extra names are merged in before the check, so they pass through it too, and
    // before any name becomes part of a pattern or path.
    requiredNames.insert(additionalModelNames.begin(), additionalModelNames.end());
    RepositoryPaths::requireSafeNames(requiredNames);

    hubLogger().info("Downloading " + folder + " from HuggingFace...");
    const ListingSession listingSession(configuration);
    const auto fetch = HFTreeLister::fetch(listingSession.session());

    const fs::path repositoryFolder = directory / folder;
    const std::string remote(remotePath(repo));
    // Looks up the override with the repository's own path; the path itself is mapped later, when
    // an address is built.
    const std::string revision = ModelRegistry::mapRevision(remote, sonavex::revision(repo));
    const auto subPathText = RepositoryPaths::subPathOf(repo);
    std::vector<std::string> patterns;
    for (const auto& name : requiredNames) {
        // With the sub-path "v2", the name "Encoder.mlmodelc" gives "v2/Encoder.mlmodelc/". The
        // closing slash stops it from matching a sibling whose name merely begins the same way.
        patterns.push_back((subPathText ? *subPathText + "/" : "") + name + "/");
    }

    reportProgress(progressHandler, 0, DownloadPhase::listing());
    auto files = listTreeChecked(remote, revision, subPathText.value_or(""),
                                 RepositoryListing::includeRule(subPathText, patterns), fetch);
    if (subPathText) {
        const auto rootFiles =
            plainFilesLackingInSubPath(files, requiredNames, remote, revision, fetch);
        files.insert(files.end(), rootFiles.begin(), rootFiles.end());
    }

    const auto adoptionList = RepositoryListing::filesForLegacyAdoption(
        files, repositoryFolder, repo, revision, subPathText, subPathText.has_value(), fetch);
    // Both cache steps come before the loop because the loop accepts a local file by its existence
    // alone, without comparing size or content.
    ModelCache::adoptLegacyCache(repositoryFolder, revision, adoptionList, subPathText);
    ModelCache::prepareForDownload(repositoryFolder, revision);

    const int count = static_cast<int>(files.size());
    hubLogger().info("Found " + std::to_string(count) + " files to download");
    std::int64_t totalBytes = 0;
    for (const auto& file : files) {
        // Includes files that are already present; the loop credits them as finished, so a
        // repeated run resumes further along the scale.
        totalBytes += listedBytes(file);
    }

    const ProgressReporter reporter{progressHandler, downloadPhaseWeight};
    std::int64_t finishedBytes = 0;
    for (int i = 0; i < count; ++i) {
        const RemoteFile& file = files[static_cast<std::size_t>(i)];
        const fs::path destination =
            repositoryFolder / RepositoryPaths::relativePath(file.path, subPathText);
        if (platform::files::fileExists(destination)) {
            finishedBytes += listedBytes(file);
            continue;
        }
        ModelCache::createDirectoryRobustly(destination.parent_path());
        // Only a listed 0 means an empty file. An unknown size of -1 goes on to the fetch.
        if (file.size == 0) {
            RepositoryFileFetch::createEmptyFile(destination);
            continue;
        }
        // The base excludes the current file, whose bytes arrive through the callback, and they
        // are added only after the fetch returns. The index is i here, the number of files already
        // dealt with, and i + 1 in the report afterwards.
        const auto live = reporter.liveBytesCallback(finishedBytes, totalBytes, i, count);
        RepositoryFileFetch::fetchIntoPlace(repo, revision, file, destination, live, config,
                                            configuration);
        finishedBytes += listedBytes(file);

        if ((i + 1) % 10 == 0 || i == count - 1) {
            hubLogger().info("Downloaded " + std::to_string(i + 1) + "/" + std::to_string(count) +
                             " files");
        }
        // Without any listed sizes the file count stands in: after 3 of 4 files the fraction is
        // 0.75, reported as 0.375. The clamp below keeps the result within the download share.
        const double fraction =
            totalBytes >= 1 ? static_cast<double>(finishedBytes) / static_cast<double>(totalBytes)
                            : static_cast<double>(i + 1) / count;
        reportProgress(progressHandler, downloadPhaseWeight * std::min(fraction, 1.0),
                       DownloadPhase::downloading(i + 1, count));
    }

    // Catches required names that the listing never offered, which the loop could not notice. Only
    // the first missing name is reported.
    const auto missing = ModelCache::missingModels(repositoryFolder, requiredNames);
    if (!missing.empty()) {
        throw DownloadError::modelNotFound(missing.front());
    }
    hubLogger().info("Downloaded all required models for " + folder);
}

}  // namespace sonavex
