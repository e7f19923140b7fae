#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/Download/HFTreeLister.h"
#include "Sonavex/Shared/Download/RemoteFile.h"

namespace sonavex {

// The engine's entry point for models that live on the model hub: downloads of whole model
// families and of repository sub-folders into the model cache, loading with one recovery from
// a damaged cache, small authorised fetches, the offline switch and cache clearing.
//
// Model file names, variants and sub-folders given by callers, and every path a hub listing
// names, must stay inside their folder: anything else is refused before the disk is touched.
class ModelHub {
  public:
    using ModelDictionary = std::map<std::string, std::shared_ptr<platform::ml::MLModel>>;
    // Whether the sub-folder download leaves out an entry (file or folder) at this path.
    using SkipTest = std::function<bool(const std::string& path)>;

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
    // failure is diagnosed against the hub's published sizes and passed on.
    template <typename Load>
    requires std::is_invocable_v<Load&>
    static std::invoke_result_t<Load&> loadWithRecovery(
        Repo repo, const std::filesystem::path& directory,
        const std::set<std::string>& requiredFiles, const std::optional<std::string>& variant,
        const DownloadConfig& config, const DownloadProgressHandler& progressHandler, Load load) {
        using Result = std::invoke_result_t<Load&>;
        if constexpr (std::is_void_v<Result>) {
            runWithRecovery(repo, directory, requiredFiles, variant, config, progressHandler,
                            [&] { load(); });
        } else {
            std::optional<Result> result;
            runWithRecovery(repo, directory, requiredFiles, variant, config, progressHandler,
                            [&] { result.emplace(load()); });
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

  private:
    static const AppLogger& logger();

    // Tells the handler, when there is one.
    static void report(const DownloadProgressHandler& handler, double fraction,
                       DownloadPhase phase);

    static void runWithRecovery(Repo repo, const std::filesystem::path& directory,
                                const std::set<std::string>& requiredFiles,
                                const std::optional<std::string>& variant,
                                const DownloadConfig& config,
                                const DownloadProgressHandler& progressHandler,
                                const std::function<void()>& load);

    static ModelDictionary loadModelsOnce(Repo repo, const std::vector<std::string>& modelNames,
                                          const std::filesystem::path& directory,
                                          platform::ml::MLComputeUnits computeUnits,
                                          const std::optional<std::string>& variant,
                                          const DownloadConfig& config,
                                          const DownloadProgressHandler& progressHandler);

    // The listing of the files an unmarked legacy folder holds, appended to `listing`, so
    // that the adoption can compare every local file with the hub's identifiers. The entries
    // appended serve the adoption only: the download fetches `listing` alone.
    static std::vector<RemoteFile> filesForLegacyAdoption(
        const std::vector<RemoteFile>& listing, const std::filesystem::path& repositoryFolder,
        Repo repo, const std::string& revision, const std::optional<std::string>& subPath,
        bool includeRepoRootFiles, const HFTreeLister::FetchFunction& fetch);

    // Which entries the listing of a repository download keeps: the folders and files of the
    // required names (`patterns`, each a name followed by "/" below the sub-path), and the
    // small companion files beside them.
    static HFTreeLister::IncludeRule repoIncludeRule(const std::optional<std::string>& subPath,
                                                     const std::vector<std::string>& patterns);
};

}  // namespace sonavex
