/*
 * Runs a load and, if its failure looks like a damaged cache, deletes the cached files, fetches
 * them again and loads once more. The three entry points at the end log the host line and hand a
 * RecoverableLoad to loadWithOneRecovery, which does the work. There, warrantsRecovery decides
 * between passing the first error on and deleting. The second attempt has no further recovery: its
 * error reaches the caller, after a size diagnosis where one applies.
 */
#include "Sonavex/Shared/Download/LoadRecovery.h"

#include "Platform/Errors/Error.h"
#include "Sonavex/ModelNames/ModelNames.h"
#include "Sonavex/Shared/Download/CachedRepository.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/HubLogger.h"
#include "Sonavex/Shared/Download/LoadFailureDiagnosis.h"
#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/RepositoryPaths.h"
#include "Sonavex/Shared/Download/RetryPolicy.h"
#include "Sonavex/Shared/SystemInfo.h"

namespace sonavex {

namespace {

std::string describe(const std::exception_ptr& error) {
    return platform::Error::from(error).localizedDescription();
}

// Whether a failed first load may be cured by deleting the cache and fetching it again. A
// failure the attempt does not count as damage is not the hub's to judge; one that offline
// mode, a cancellation or a passing network fault explains keeps the cache, and is logged here.
bool warrantsRecovery(const RecoverableLoad& attempt, const std::exception_ptr& failure) {
    // This comes before the other checks so that a failure the family does not count as damage
    // leaves no hub log line. An empty isDamage lets every failure through to them.
    if (attempt.isDamage && !attempt.isDamage(failure)) {
        return false;
    }
    const std::string description = describe(failure);
    // Offline, a deleted cache could not be fetched again, so the files on disk are kept even if
    // they may be damaged.
    if (HFClient::offlineMode()) {
        hubLogger().warning("Offline mode: load failed and re-download blocked. " + description);
        return false;
    }
    if (RetryPolicy::isCancellation(failure)) {
        hubLogger().info("Load cancelled; preserving model cache. " + description);
        return false;
    }
    if (RetryPolicy::isRetryable(failure)) {
        hubLogger().warning(
            "Load failed with transient network error; preserving model cache for resume. " +
            description);
        return false;
    }
    hubLogger().warning("First load failed: " + description);
    hubLogger().info("Deleting cache and re-downloading\u2026");
    return true;
}

// Calling an empty std::function throws std::bad_function_call, so a note the family left unset is
// skipped here.
template <typename Note>
void tell(const Note& note, const auto&... arguments) {
    if (note) {
        note(arguments...);
    }
}

}  // namespace

void loadWithOneRecovery(const RecoverableLoad& attempt, const RecoveryNotes& notes) {
    // A fetch outside the attempt passes its failure on as it comes, with the family's note.
    const auto fetchBefore = [&](const auto& note) {
        if (attempt.fetchFailuresRecover) {
            return;
        }
        try {
            attempt.fetch();
        } catch (...) {
            tell(note, std::current_exception());
            throw;
        }
    };
    const auto run = [&] {
        if (attempt.fetchFailuresRecover) {
            attempt.fetch();
        }
        attempt.load();
    };

    // This fetch stands outside the try below, so its failure leaves the function without a purge
    // or a retry. With fetchFailuresRecover set it does nothing, and run() fetches inside the try
    // instead.
    if (attempt.fetchFirst) {
        fetchBefore(notes.firstLoadFailed);
    }
    try {
        if (attempt.fetchFirst) {
            run();
        } else {
            attempt.load();
        }
        return;
    } catch (...) {
        const auto failure = std::current_exception();
        tell(notes.firstLoadFailed, failure);
        // Rethrowing inside the handler keeps the original exception. When recovery is warranted,
        // the handler ends normally and control goes on to the purge.
        if (!warrantsRecovery(attempt, failure)) {
            throw;
        }
    }
    tell(notes.recovering);
    // Listed items replace the repository folder as the target: with two items only those two are
    // deleted, and the rest of the folder stays.
    if (attempt.purgedItems.empty()) {
        ModelCache::purgeCorruptedCache(attempt.directory / folderName(attempt.repo));
    }
    for (const auto& item : attempt.purgedItems) {
        ModelCache::purgeCorruptedCache(item);
    }
    // A failed fetch here is told as the second failure and passed on without a size diagnosis,
    // since the files were never brought back in full.
    fetchBefore(notes.secondLoadFailed);
    try {
        run();
    } catch (...) {
        const auto failure = std::current_exception();
        // A cancelled attempt says nothing about the state of the files, so there is nothing to
        // compare with the hub.
        if (!RetryPolicy::isCancellation(failure)) {
            logLoadFailureSizeDiagnosis(attempt.repo, attempt.directory, attempt.diagnosedFiles);
        }
        tell(notes.secondLoadFailed, failure);
        throw;
    }
}

void loadFolderWithRecovery(Repo repo, const std::filesystem::path& directory,
                            const std::set<std::string>& requiredFiles,
                            const std::optional<std::string>& variant, const DownloadConfig& config,
                            const DownloadProgressHandler& progressHandler,
                            const std::function<void()>& load, const RecoveryNotes& notes) {
    SystemInfo::logOnce(hubLogger());
    // Names are checked before the first fetch, so a refused one stops the call with the cache
    // untouched.
    RepositoryPaths::requireSafeNames(requiredFiles);
    RepositoryPaths::requireSafeNames(ModelNames::getRequiredModelNames(repo, variant));
    // The fields left out keep their defaults: fetch first, pass fetch failures on, purge the
    // whole folder. Capturing by reference is sound because the attempt is finished before this
    // function returns.
    loadWithOneRecovery({.repo = repo,
                         .directory = directory,
                         .diagnosedFiles = requiredFiles,
                         .fetch =
                             [&] {
                                 CachedRepository::ensureComplete(repo, directory, requiredFiles,
                                                                  variant, config, progressHandler);
                             },
                         .load = load},
                        notes);
}

void loadFetchedWithRecovery(Repo repo, const std::filesystem::path& directory,
                             const std::set<std::string>& diagnosedFiles,
                             const std::function<void()>& fetch,
                             const std::function<void()>& load) {
    SystemInfo::logOnce(hubLogger());
    loadWithOneRecovery({.repo = repo,
                         .directory = directory,
                         .diagnosedFiles = diagnosedFiles,
                         .fetch = fetch,
                         .load = load});
}

void loadAttemptWithRecovery(const RecoverableLoad& attempt, const RecoveryNotes& notes) {
    SystemInfo::logOnce(hubLogger());
    loadWithOneRecovery(attempt, notes);
}

}  // namespace sonavex
