// Loading models from the cache, downloading what is missing, with one recovery from a
// damaged cache.

#include <chrono>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ModelNames.h"
#include "Sonavex/ModelRegistry.h"
#include "Sonavex/PackagedModels.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/Download/RepositoryPaths.h"
#include "Sonavex/Shared/Download/RetryPolicy.h"
#include "Sonavex/Shared/Download/RevisionMarker.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"
#include "Sonavex/Shared/SystemInfo.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using CacheTest = std::vector<std::string> (*)(const fs::path&, const std::set<std::string>&);

// The names that must still be fetched: all of them when the folder's revision marker does
// not match the expected revision, otherwise those the file test finds wanting.
std::vector<std::string> namesToFetch(Repo repo, const fs::path& repositoryFolder,
                                      const std::set<std::string>& names, CacheTest test) {
    const std::string remote(remotePath(repo));
    // A marker for another revision makes the cached files useless however complete they look, so
    // the file test is skipped and the full set is returned.
    if (!RevisionMarker::matches(repositoryFolder,
                                 ModelRegistry::mapRevision(remote, revision(repo)))) {
        return {names.begin(), names.end()};
    }
    // The caller picks the test: runWithRecovery passes incompleteFiles, loadModelsOnce passes
    // missingModels. An empty result means that no download is needed.
    return test(repositoryFolder, names);
}

// ["a", "b"]
std::string listDescription(const std::vector<std::string>& names) {
    std::string text = "[";
    // The separator goes before every name but the first, so no trailing comma has to be removed;
    // an empty list gives "[]".
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
    }
    return text + "]";
}

std::string describe(const std::exception_ptr& error) {
    return platform::Error::from(error).localizedDescription();
}

// Whether a failed first load may be cured by deleting the cache and fetching it again. A
// failure that offline mode, a cancellation or a passing network fault explains keeps the
// cache, and is logged here.
bool warrantsRecovery(const std::exception_ptr& failure, const AppLogger& logger) {
    const std::string description = describe(failure);
    // Comes first because offline a deleted cache could not be fetched again, whatever the cause
    // of the failure. This also covers the modelMissing error that the loaders throw while
    // offline.
    if (ModelHub::offlineMode()) {
        logger.warning("Offline mode: load failed and re-download blocked. " + description);
        return false;
    }
    if (RetryPolicy::isCancellation(failure)) {
        logger.info("Load cancelled; preserving model cache. " + description);
        return false;
    }
    // A network fault says nothing against the files on disk, and keeping them lets a later
    // download carry on from there.
    if (RetryPolicy::isRetryable(failure)) {
        logger.warning(
            "Load failed with transient network error; preserving model cache for resume. " +
            description);
        return false;
    }
    logger.warning("First load failed: " + description);
    // Nothing is deleted here: the caller purges the folder after getting true.
    logger.info("Deleting cache and re-downloading\u2026");
    return true;
}

}  // namespace

// Fetches what is missing, runs `load`, and on a failure that warrantsRecovery accepts purges the
// folder and does both once more. `load` therefore runs at most twice and must cope with being
// started again after a failure.
void ModelHub::runWithRecovery(Repo repo, const fs::path& directory,
                               const std::set<std::string>& requiredFiles,
                               const std::optional<std::string>& variant,
                               const DownloadConfig& config,
                               const DownloadProgressHandler& progressHandler,
                               const std::function<void()>& load) {
    SystemInfo::logOnce(logger());
    const auto standardNames = ModelNames::getRequiredModelNames(repo, variant);
    // Both sets are checked before any path is built from them, since the download fetches the
    // standard names as well as the required ones.
    RepositoryPaths::requireSafeNames(requiredFiles);
    RepositoryPaths::requireSafeNames(standardNames);

    const std::string folder(folderName(repo));
    const fs::path repositoryFolder = directory / folder;
    std::set<std::string> extraNames;
    // set_difference needs sorted input, which the sets provide. With required {A, X} and standard
    // {A, B} the result is {X}: the download adds A and B by itself and needs to be told about X
    // alone.
    std::set_difference(requiredFiles.begin(), requiredFiles.end(), standardNames.begin(),
                        standardNames.end(), std::inserter(extraNames, extraNames.end()));

    // Looks at the disk afresh on each call, so the same steps serve the first attempt and the one
    // after the purge.
    const auto ensureCached = [&] {
        const auto missing =
            namesToFetch(repo, repositoryFolder, requiredFiles, &ModelCache::incompleteFiles);
        if (missing.empty()) {
            logger().info("Found " + folder + " locally, no download needed");
            return;
        }
        // Tested after the cache, so a complete cache can still be loaded offline.
        if (offlineMode()) {
            logger().error("Offline mode: required models missing or incomplete at " +
                           repositoryFolder.string() + ": " + listDescription(missing));
            throw DownloadError::modelMissing(folder, missing);
        }
        logger().info("Models missing or incomplete in cache at " + repositoryFolder.string() +
                      ": " + listDescription(missing));
        download(repo, directory, variant, extraNames, config, progressHandler);
    };

    // Stays outside the try: a failed download goes straight to the caller and does not cause the
    // cache to be purged.
    ensureCached();
    try {
        load();
        return;
    } catch (...) {
        if (!warrantsRecovery(std::current_exception(), logger())) {
            // A bare throw passes on the original exception with its type intact, so callers can
            // still tell a cancellation from other errors.
            throw;
        }
    }
    // The purge must come before the second check, which would otherwise find the same files in
    // place and download nothing.
    ModelCache::purgeCorruptedCache(repositoryFolder);
    ensureCached();
    try {
        load();
    } catch (...) {
        // A cancelled load tells nothing about the files, so comparing their sizes would be wasted
        // work.
        if (!RetryPolicy::isCancellation(std::current_exception())) {
            logLoadFailureSizeDiagnosis(repo, directory, requiredFiles);
        }
        throw;
    }
}

ModelHub::ModelDictionary ModelHub::loadModels(
    Repo repo, const std::vector<std::string>& modelNames, const fs::path& directory,
    platform::ml::MLComputeUnits computeUnits, const std::optional<std::string>& variant,
    const DownloadConfig& config, const DownloadProgressHandler& progressHandler) {
    SystemInfo::logOnce(logger());
    // The union of standard and requested names is checked for unsafe paths here and used again
    // for the diagnosis after a second failure.
    auto allNames = ModelNames::getRequiredModelNames(repo, variant);
    allNames.insert(modelNames.begin(), modelNames.end());
    RepositoryPaths::requireSafeNames(allNames);

    // Tried before loadModelsOnce, which creates the cache directory, so packaged models leave the
    // disk cache untouched. An empty result falls through to the cache.
    if (auto packaged = PackagedModels::load(
            repo, modelNames, MLModelConfigurationUtils::defaultConfiguration(computeUnits))) {
        logger().info("Found " + std::string(folderName(repo)) +
                      " packaged with the program, no download needed");
        // There is neither a download nor a loop over models to report, so progress goes straight
        // to the end.
        report(progressHandler, 1.0, DownloadPhase::compiling(""));
        return std::move(*packaged);
    }
    try {
        // Unlike runWithRecovery, this try also covers the download, so warrantsRecovery has to
        // sort out network faults and cancellations from that step as well.
        return loadModelsOnce(repo, modelNames, directory, computeUnits, variant, config,
                              progressHandler);
    } catch (...) {
        if (!warrantsRecovery(std::current_exception(), logger())) {
            throw;
        }
    }
    // Deleting the folder makes the second loadModelsOnce fetch everything again.
    ModelCache::purgeCorruptedCache(directory / folderName(repo));
    try {
        return loadModelsOnce(repo, modelNames, directory, computeUnits, variant, config,
                              progressHandler);
    } catch (...) {
        if (!RetryPolicy::isCancellation(std::current_exception())) {
            logLoadFailureSizeDiagnosis(repo, directory, allNames);
        }
        throw;
    }
}

ModelHub::ModelDictionary ModelHub::loadModelsOnce(
    Repo repo, const std::vector<std::string>& modelNames, const fs::path& directory,
    platform::ml::MLComputeUnits computeUnits, const std::optional<std::string>& variant,
    const DownloadConfig& config, const DownloadProgressHandler& progressHandler) {
    platform::files::createDirectory(directory, true);

    const auto standardNames = ModelNames::getRequiredModelNames(repo, variant);
    std::set<std::string> allNames = standardNames;
    std::set<std::string> extraNames;
    // With standard names {A, B} and requested names {A, X}, allNames becomes {A, B, X} and
    // extraNames {X}. A missing B thus triggers a download even though the loop below loads just A
    // and X.
    for (const auto& name : modelNames) {
        allNames.insert(name);
        if (!standardNames.contains(name)) {
            extraNames.insert(name);
        }
    }

    const std::string folder(folderName(repo));
    const fs::path repositoryFolder = directory / folder;
    const auto missing = namesToFetch(repo, repositoryFolder, allNames, &ModelCache::missingModels);
    if (!missing.empty()) {
        if (offlineMode()) {
            logger().error("Offline mode: required models missing at " + repositoryFolder.string() +
                           ": " + listDescription(missing));
            throw DownloadError::modelMissing(folder, missing);
        }
        logger().info("Models not found in cache at " + repositoryFolder.string());
        download(repo, directory, variant, extraNames, config, progressHandler);
    } else {
        logger().info("Found " + folder + " locally, no download needed");
        // The download would have brought progress to 0.5; reporting it here lets the loading half
        // start from the same point.
        report(progressHandler, 0.5, DownloadPhase::downloading(0, 0));
    }

    const auto configuration = MLModelConfigurationUtils::defaultConfiguration(computeUnits);
    ModelDictionary models;
    const auto count = static_cast<double>(modelNames.size());
    for (std::size_t i = 0; i < modelNames.size(); ++i) {
        const std::string& name = modelNames[i];
        const fs::path modelPath = repositoryFolder / name;
        // Checked before the model is opened; an exception from here reaches loadModels, which may
        // then purge and retry.
        ModelCache::validateCompiledModelLayout(modelPath, name);
        // Reported before the model loads, so four models give 0.5, 0.625, 0.75 and 0.875, and 1.0
        // follows after the loop. With no models the loop is skipped and nothing is divided by
        // zero.
        report(progressHandler, 0.5 + 0.5 * static_cast<double>(i) / count,
               DownloadPhase::compiling(name));

        // A steady clock keeps the measured time right even if the system time is changed during a
        // load.
        const auto started = std::chrono::steady_clock::now();
        models[name] = platform::ml::MLModel::load(modelPath, configuration);
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - started;
        logger().info("Compiled model " + name + " in " +
                      platform::text::fixedDecimal(elapsed.count(), 2) +
                      " ms :: " + SystemInfo::summary());
    }
    report(progressHandler, 1.0, DownloadPhase::compiling(""));
    return models;
}

}  // namespace sonavex
