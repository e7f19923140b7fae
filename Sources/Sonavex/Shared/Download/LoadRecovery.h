#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Lines a family adds to the log around the hub's recovery, where its callers have always seen
// them. Each is optional and must not throw.
struct RecoveryNotes {
    // Any failure of the first attempt (its fetch or its load), told before the hub decides
    // whether to recover from it.
    std::function<void(const std::exception_ptr& failure)> firstLoadFailed{};
    // The hub is about to delete the folder, fetch it again and load once more.
    std::function<void()> recovering{};
    // The second attempt failed as well (its fetch or its load); its error is passed on right
    // after.
    std::function<void(const std::exception_ptr& failure)> secondLoadFailed{};
};

// One load from a repository's cache folder (`directory`/<folder name>) with the hub's one
// recovery from a damaged cache.
struct RecoverableLoad {
    Repo repo;
    // The models directory, the parent of the repository's folder.
    std::filesystem::path directory;
    // The names the size diagnosis compares with the hub after a second failure.
    std::set<std::string> diagnosedFiles;
    // Brings what is missing into the folder.
    std::function<void()> fetch;
    // Loads from the folder.
    std::function<void()> load;
    // Whether a failed fetch counts as a failed load (recovered from, and diagnosed when it
    // fails again), or is passed on as it comes.
    bool fetchFailuresRecover = false;
    // Whether the first attempt fetches before it loads. Without, the first attempt only loads
    // (files an earlier fetch brought, a model loaded on first use) and only a recovery fetches.
    bool fetchFirst = true;
    // Whether a failed load is damage a fresh download cures. None: every failure that offline
    // mode, a cancellation or a passing network fault does not explain. Any other failure is
    // passed on at once, with nothing deleted or logged by the hub.
    std::function<bool(const std::exception_ptr& failure)> isDamage{};
    // What a recovery deletes before it fetches again, each item as a damaged cache is deleted.
    // None: the repository's folder.
    std::vector<std::filesystem::path> purgedItems{};
};

// Fetches and loads. When the load fails for a reason a fresh download could cure (damage, as
// the attempt judges it; not offline, not a cancellation, not a passing network fault: each of
// these is logged and passed on with the folder untouched), logs "First load failed: " with the
// error and "Deleting cache and re-downloading…", deletes the folder (or the attempt's purged
// items), fetches and loads once more. A second failure that is no cancellation is diagnosed
// against the hub's published sizes; it is passed on, the first dropped.
void loadWithOneRecovery(const RecoverableLoad& attempt, const RecoveryNotes& notes = {});

// The hub's loading with recovery of a family's own loader: logs the host line once, refuses
// unsafe names, makes sure `requiredFiles` are complete in the folder (downloading the
// variant's files and the names beyond them when not; a failed download is passed on), then
// runs `load` with one recovery.
void loadFolderWithRecovery(Repo repo, const std::filesystem::path& directory,
                            const std::set<std::string>& requiredFiles,
                            const std::optional<std::string>& variant, const DownloadConfig& config,
                            const DownloadProgressHandler& progressHandler,
                            const std::function<void()>& load, const RecoveryNotes& notes);

// The same for a family whose files come by a fetch of its own: logs the host line once, runs
// `fetch` (its failure passed on as it comes), then `load` with one recovery.
void loadFetchedWithRecovery(Repo repo, const std::filesystem::path& directory,
                             const std::set<std::string>& diagnosedFiles,
                             const std::function<void()>& fetch, const std::function<void()>& load);

// The same for a load described in full: logs the host line once, then loads with one recovery.
void loadAttemptWithRecovery(const RecoverableLoad& attempt, const RecoveryNotes& notes);

}  // namespace sonavex
