/*
 * Gets a model repository's files into place and turns the requested names into loaded models.
 * loadCompiledModels works out which files must exist, returns early when packaged models are
 * found, and otherwise passes a fetch step and a load step to loadWithOneRecovery. The load step
 * calls loadCompiledModelsFrom on the repository's folder and hands its map back through a local
 * variable that both lambdas can reach.
 */
#include "Sonavex/Shared/Download/CompiledModelsLoad.h"

#include <chrono>
#include <set>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ModelNames/ModelNames.h"
#include "Sonavex/ModelNames/PackagedModels.h"
#include "Sonavex/Shared/Download/CachedRepository.h"
#include "Sonavex/Shared/Download/HubLogger.h"
#include "Sonavex/Shared/Download/LoadRecovery.h"
#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/ProgressReporter.h"
#include "Sonavex/Shared/Download/RepositoryPaths.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"
#include "Sonavex/Shared/SystemInfo.h"

namespace sonavex {

namespace fs = std::filesystem;

CompiledModels loadCompiledModelsFrom(const fs::path& repositoryFolder,
                                      const std::vector<std::string>& modelNames,
                                      platform::ml::MLComputeUnits computeUnits,
                                      const DownloadProgressHandler& progressHandler) {
    const auto configuration = MLModelConfigurationUtils::defaultConfiguration(computeUnits);
    CompiledModels models;
    const auto count = static_cast<double>(modelNames.size());
    // An empty name list skips the loop, so the division by count never runs with zero and the
    // result is an empty map.
    for (std::size_t i = 0; i < modelNames.size(); ++i) {
        const std::string& name = modelNames[i];
        const fs::path modelPath = repositoryFolder / name;
        ModelCache::validateCompiledModelLayout(modelPath, name);
        // Reported before the load, so the value counts the models already finished: with four
        // models the steps are 0.5, 0.625, 0.75 and 0.875, and 1.0 follows only after the loop.
        reportProgress(progressHandler, 0.5 + 0.5 * static_cast<double>(i) / count,
                       DownloadPhase::compiling(name));

        const auto started = std::chrono::steady_clock::now();
        // A name listed twice is loaded twice, and the later model replaces the earlier one under
        // the same key.
        models[name] = platform::ml::MLModel::load(modelPath, configuration);
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - started;
        hubLogger().info("Compiled model " + name + " in " +
                         platform::text::fixedDecimal(elapsed.count(), 2) +
                         " ms :: " + SystemInfo::summary());
    }
    reportProgress(progressHandler, 1.0, DownloadPhase::compiling(""));
    return models;
}

CompiledModels loadCompiledModels(Repo repo, const std::vector<std::string>& modelNames,
                                  const fs::path& directory,
                                  platform::ml::MLComputeUnits computeUnits,
                                  const std::optional<std::string>& variant,
                                  const DownloadConfig& config,
                                  const DownloadProgressHandler& progressHandler) {
    SystemInfo::logOnce(hubLogger());
    const auto standardNames = ModelNames::getRequiredModelNames(repo, variant);
    // allNames is the union of the standard and the requested names, and extraNames holds the
    // requested ones the standard set lacks. Standard {A, B} with requested {B, C} gives {A, B, C}
    // and {C}.
    std::set<std::string> allNames = standardNames;
    std::set<std::string> extraNames;
    for (const auto& name : modelNames) {
        allNames.insert(name);
        if (!standardNames.contains(name)) {
            extraNames.insert(name);
        }
    }
    // Runs before the packaged lookup and before the names are joined to the cache folder, because
    // an absolute path on the right of the / operator replaces the folder on its left.
    RepositoryPaths::requireSafeNames(allNames);

    if (auto packaged = PackagedModels::load(
            repo, modelNames, MLModelConfigurationUtils::defaultConfiguration(computeUnits))) {
        hubLogger().info("Found " + std::string(folderName(repo)) +
                         " packaged with the program, no download needed");
        reportProgress(progressHandler, 1.0, DownloadPhase::compiling(""));
        return std::move(*packaged);
    }
    CompiledModels models;
    loadWithOneRecovery(
        {.repo = repo,
         .directory = directory,
         .diagnosedFiles = allNames,
         .fetch =
             [&] {
                 CachedRepository::ensurePresent(repo, directory, allNames, extraNames, variant,
                                                 config, progressHandler);
             },
         .load =
             [&] {
                 // The map is assigned only when the whole list has loaded, so a load that throws
                 // halfway leaves no partial result here, and a repeated load replaces the map
                 // instead of adding to it.
                 models = loadCompiledModelsFrom(directory / folderName(repo), modelNames,
                                                 computeUnits, progressHandler);
             },
         .fetchFailuresRecover = true});
    return models;
}

}  // namespace sonavex
