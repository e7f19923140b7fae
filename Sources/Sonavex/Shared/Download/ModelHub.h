#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/URL.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionConfiguration.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/CompiledModelsLoad.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/Download/LoadRecovery.h"
#include "Sonavex/Shared/Download/SubfolderDownload.h"

namespace sonavex {

// The engine's entry point for models that live on the model hub: downloads of whole model
// families and of repository sub-folders into the model cache, loading with one recovery from
// a damaged cache, small authorised fetches, the offline switch and cache clearing. Each is
// written in a file pair of its own (RepositoryDownload, SubfolderDownload, LoadRecovery,
// CompiledModelsLoad, LoadFailureDiagnosis); this class is the one door to them.
//
// Model file names, variants and sub-folders given by callers, and every path a hub listing
// names, must stay inside their folder: anything else is refused before the disk is touched.
class ModelHub {
  public:
    using ModelDictionary = CompiledModels;
    // Whether the sub-folder download leaves out an entry (file or folder) at this path.
    using SkipTest = SubfolderSkipTest;

    ModelHub() = delete;

    // While on, nothing is sent to the hub: missing models fail with
    // DownloadError::modelMissing and a failed load never deletes the cache. Off at start.
    static bool offlineMode();
    static void setOfflineMode(bool offline);

    // The one hub session of the process.
    static platform::net::URLSession& session();

    // Brings every file the family needs (the required names of the repository and variant,
    // plus `additionalModelNames`) into `directory`/<folder name>, fetching one file at a
    // time with resumption and retries; files already there are kept. Reports progress from 0
    // to 0.5, leaving the rest of the scale to loading. A session configuration makes a
    // session for this call alone.
    static void download(
        Repo repo, const std::filesystem::path& directory,
        const std::optional<std::string>& variant = std::nullopt,
        const std::set<std::string>& additionalModelNames = {}, const DownloadConfig& config = {},
        const DownloadProgressHandler& progressHandler = {},
        const std::optional<platform::net::URLSessionConfiguration>& configuration = std::nullopt);

    // Fetches every file below the repository folder `subdirectory` (less what `shouldSkip`
    // rejects) to the same paths below `destination`, up to `config.maxConcurrentFiles` at
    // once. Reports progress over the whole scale.
    static void download(
        Repo repo, const std::string& subdirectory, const std::filesystem::path& destination,
        const DownloadConfig& config = {}, const DownloadProgressHandler& progressHandler = {},
        const SkipTest& shouldSkip = {},
        const std::optional<platform::net::URLSessionConfiguration>& configuration = std::nullopt);

    // Makes sure the required files are cached (downloading when needed), then runs `load`
    // and returns what it builds. When `load` fails for a reason a fresh download could cure,
    // the repository's folder is deleted, fetched again and `load` runs once more; a second
    // failure is diagnosed against the hub's published sizes and passed on. `notes` adds a
    // family's own lines to the log around the recovery.
    template <typename Load>
    requires std::is_invocable_v<Load&>
    static std::invoke_result_t<Load&> loadWithRecovery(
        Repo repo, const std::filesystem::path& directory,
        const std::set<std::string>& requiredFiles, const std::optional<std::string>& variant,
        const DownloadConfig& config, const DownloadProgressHandler& progressHandler, Load load,
        const RecoveryNotes& notes = {}) {
        using Result = std::invoke_result_t<Load&>;
        if constexpr (std::is_void_v<Result>) {
            loadFolderWithRecovery(
                repo, directory, requiredFiles, variant, config, progressHandler, [&] { load(); },
                notes);
        } else {
            std::optional<Result> result;
            loadFolderWithRecovery(
                repo, directory, requiredFiles, variant, config, progressHandler,
                [&] { result.emplace(load()); }, notes);
            return std::move(*result);
        }
    }

    // The same recovery for a family whose files come by a fetch of its own (a sub-folder
    // download, side files beside it): runs `fetch`, whose failure is passed on as it comes,
    // then `load`; a recovery deletes the repository's folder under `directory` and runs both
    // once more. `diagnosedFiles` (names below the repository's sub-path) are compared with the
    // hub after a second failure.
    template <typename Load>
    requires std::is_invocable_v<Load&>
    static std::invoke_result_t<Load&> loadWithRecovery(Repo repo,
                                                        const std::filesystem::path& directory,
                                                        const std::set<std::string>& diagnosedFiles,
                                                        const std::function<void()>& fetch,
                                                        Load load) {
        std::optional<std::invoke_result_t<Load&>> result;
        loadFetchedWithRecovery(repo, directory, diagnosedFiles, fetch,
                                [&] { result.emplace(load()); });
        return std::move(*result);
    }

    // The same recovery for a load described in full: its fetch, what counts as damage, what a
    // recovery deletes and whether the first attempt fetches (RecoverableLoad, whose own load
    // `load` replaces), with a family's notes. Returns what `load` builds.
    template <typename Load>
    requires std::is_invocable_v<Load&>
    static std::invoke_result_t<Load&> loadWithRecovery(RecoverableLoad attempt, Load load,
                                                        const RecoveryNotes& notes = {}) {
        using Result = std::invoke_result_t<Load&>;
        if constexpr (std::is_void_v<Result>) {
            attempt.load = [&] { load(); };
            loadAttemptWithRecovery(attempt, notes);
        } else {
            std::optional<Result> result;
            attempt.load = [&] { result.emplace(load()); };
            loadAttemptWithRecovery(attempt, notes);
            return std::move(*result);
        }
    }

    // Loads the compiled models `modelNames` (folders in the repository's cache folder), in
    // order, with the same recovery as loadWithRecovery. Reports 0 to 0.5 for the download and
    // 0.5 to 1 for the loads. Models packaged with the program for the entry
    // (PackagedModels.h) are loaded from their file instead, with no cache and no network.
    static ModelDictionary loadModels(Repo repo, const std::vector<std::string>& modelNames,
                                      const std::filesystem::path& directory,
                                      platform::ml::MLComputeUnits computeUnits,
                                      const std::optional<std::string>& variant = std::nullopt,
                                      const DownloadConfig& config = {},
                                      const DownloadProgressHandler& progressHandler = {});

    // Loads the compiled models `modelNames` from a repository folder, in order, as loadModels
    // does after its download: for loaders that loadWithRecovery runs.
    static ModelDictionary loadCompiledModels(const std::filesystem::path& repositoryFolder,
                                              const std::vector<std::string>& modelNames,
                                              platform::ml::MLComputeUnits computeUnits,
                                              const DownloadProgressHandler& progressHandler = {});

    // Logs whether the cached files are smaller than the hub says (a truncated cache) or all
    // match (the model cannot run here). Never throws; does nothing while offline.
    static void logLoadFailureSizeDiagnosis(Repo repo, const std::filesystem::path& directory,
                                            const std::set<std::string>& requiredFiles);

    // A GET with the hub token, retried as downloads are; returns the body.
    static std::string fetchFile(const platform::net::URL& url, const std::string& description,
                                 int maxAttempts, double minBackoff);

    // The same GET once, without retries or checks: body and response as they come.
    static std::pair<std::string, platform::net::HTTPURLResponse> fetchWithAuth(
        const platform::net::URL& url);

    // Removes the repository's cache folder. Never fails.
    static void clearCache(Repo repo, const std::filesystem::path& directory);
    // Removes the default models folder and the synthesis models' cache root. Never fails.
    static void clearAllCaches();
};

}  // namespace sonavex
