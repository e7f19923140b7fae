/*
 * Brings the wanted files of one repository folder to disk, several at a time. The listing
 * supplies the work: its sizes set the progress total, its order the order of starting, and its
 * paths the targets. Legacy files are adopted and the folder prepared before any transfer starts,
 * since a file found in place is not fetched again. Tasks share the list and the progress object,
 * which outlive the task group because they are declared before it.
 */
#include "Sonavex/Shared/Download/SubfolderDownload.h"

#include <algorithm>

#include "Platform/Concurrency/TaskGroup.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/Download/CheckedTreeListing.h"
#include "Sonavex/Shared/Download/ConcurrentProgress.h"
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

void downloadSubfolder(Repo repo, const std::string& subdirectory, const fs::path& destination,
                       const DownloadConfig& config, const DownloadProgressHandler& progressHandler,
                       const SubfolderSkipTest& shouldSkip,
                       const std::optional<platform::net::URLSessionConfiguration>& configuration) {
    const std::string folder(folderName(repo));
    if (HFClient::offlineMode()) {
        throw DownloadError::networkDisabled("download(" + folder + "/" + subdirectory + ")");
    }
    // An empty sub-folder is the repository's root; anything else must stay below it.
    const std::optional<std::string> subPathText =
        subdirectory.empty() ? std::nullopt : std::optional<std::string>(subdirectory);
    if (subPathText) {
        RepositoryPaths::requireSafeNames({subdirectory});
    }

    const ListingSession listingSession(configuration);
    const auto fetch = HFTreeLister::fetch(listingSession.session());
    const std::string remote(remotePath(repo));
    const std::string revision = ModelRegistry::mapRevision(remote, sonavex::revision(repo));
    // The revision belongs to the sub-folder, while listed paths are joined to `destination`
    // itself further down.
    const fs::path markedFolder = subPathText ? destination / subdirectory : destination;

    reportProgress(progressHandler, 0, DownloadPhase::listing());
    const auto files = listTreeChecked(
        remote, revision, subdirectory,
        [&](const std::string& path, bool) { return !shouldSkip || !shouldSkip(path); }, fetch);

    const auto adoptionList = RepositoryListing::filesForLegacyAdoption(
        files, markedFolder, repo, revision, subPathText, false, fetch);
    ModelCache::adoptLegacyCache(markedFolder, revision, adoptionList, subPathText);
    ModelCache::prepareForDownload(markedFolder, revision);

    const int count = static_cast<int>(files.size());
    hubLogger().info("Found " + std::to_string(count) + " files in " + subdirectory);
    std::int64_t totalBytes = 0;
    for (const auto& file : files) {
        // A negative size adds nothing: 10, -1 and 5 give 15. Such a file is still fetched, but
        // without live byte progress.
        totalBytes += std::max<std::int64_t>(file.size, 0);
    }
    // With no files, no completion would ever move the bar, so it is reported full at once.
    reportProgress(progressHandler, count == 0 ? 1.0 : 0.0, DownloadPhase::downloading(0, count));

    ConcurrentProgress progress(ProgressReporter{progressHandler, 1.0}, totalBytes, count);
    const auto fetchOne = [&](int index) {
        const RemoteFile& file = files[static_cast<std::size_t>(index)];
        const fs::path target = destination / file.path;
        if (platform::files::fileExists(target)) {
            // A file already there counts as completed with its listed size, which keeps the
            // totals right on a repeated run.
            progress.fileCompleted(index, file.size);
            return;
        }
        platform::files::createDirectory(target.parent_path(), true);
        if (file.size == 0) {
            RepositoryFileFetch::createEmptyFile(target);
        } else {
            const auto live =
                file.size > 0 ? progress.liveBytesCallback(index) : LiveBytesCallback{};
            RepositoryFileFetch::fetchIntoPlace(repo, revision, file, target, live, config,
                                                configuration);
        }
        const int completed = progress.fileCompleted(index, file.size);
        // For 12 files this logs at 5, 10 and 12.
        if (completed % 5 == 0 || completed == count) {
            hubLogger().info("Downloaded " + std::to_string(completed) + "/" +
                             std::to_string(count) + " " + subdirectory + " files");
        }
    };

    // Each finished file makes room for the next one in list order. Leaving this scope on a
    // failure cancels the files still in flight and waits for them.
    const int limit = std::min(std::max(config.maxConcurrentFiles, 1), std::max(count, 1));
    platform::concurrency::TaskGroup<void> group(static_cast<std::size_t>(limit));
    int next = 0;
    for (; next < std::min(limit, count); ++next) {
        // The index is copied because `next` moves on while the task runs; `fetchOne` can be
        // captured by reference since it outlives the group.
        group.addTask([&fetchOne, index = next] { fetchOne(index); });
    }
    try {
        // With a limit of 4 and 10 files, 0 to 3 start above and each finish adds one of 4 to 9.
        // The loop goes on until the last running task has been collected, and a task's failure is
        // thrown from here.
        while (group.next()) {
            if (next < count) {
                group.addTask([&fetchOne, index = next] { fetchOne(index); });
                ++next;
            }
        }
    } catch (...) {
        group.cancelAll();
        throw;
    }
    hubLogger().info("Downloaded " + subdirectory + " from " + folder);
}

}  // namespace sonavex
