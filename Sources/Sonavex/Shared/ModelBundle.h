#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/Download/ModelHub.h"

namespace sonavex {

// One model of a bundle: its base name in the folder and where it runs.
struct BundleModel {
    std::string_view baseName;
    platform::ml::MLComputeUnits computeUnits;
};

// The info lines of a bundle's download, in its family's words.
struct BundleNotes {
    // Written before the folder's path when the folder is complete already.
    std::string alreadyPresentAt;
    // Written before fetching.
    std::string downloading;
    // Written after fetching; nothing when absent.
    std::optional<std::string> downloaded;

    // "<name> models already present at: ", "Downloading <name> models from HuggingFace..."
    // and "Successfully downloaded <name> models".
    static BundleNotes of(std::string_view name);
};

// A family's models kept as a bundle of files in its repository's folder of the engine's model
// cache: each model compiled ("<base name>.mlmodelc") or as a source package compiled at every
// load, beside whatever other files the family reads. The one way a family loads such a bundle
// is `load(folder)` run by the model hub's loading with recovery (loadWithRecovery), which
// fetches what is missing and recovers once from a damaged cache; `download` serves callers
// that only want the files. Immutable; safe from any thread.
class ModelBundle {
  public:
    // `displayName` names the family in its messages ("<name> model not found: ..."); the
    // hub's download fetches the repository's own files for `variant`, and the bundle counts
    // as complete when `requiredFiles` are.
    ModelBundle(Repo repo, std::string displayName, std::set<std::string> requiredFiles,
                std::optional<std::string> variant, BundleNotes notes, const AppLogger& logger);

    // "Sonavex/Models" in the Application Support folder; in the temporary folder when the
    // platform knows no Application Support folder.
    static std::filesystem::path modelsRootDirectory();

    // Each model's compiled form, "<base name>.mlmodelc".
    static std::set<std::string> compiledNames(std::span<const BundleModel> models);

    // The repository's folder under the models root.
    std::filesystem::path folder() const;

    // Whether the folder holds every required file, complete: none missing, and no compiled
    // model unsound or holding a leftover partial download.
    bool isComplete(const std::filesystem::path& folder) const;

    // Brings the files into folder() and returns it: at once, with the "already present" line,
    // when they are complete, unless `force`, which first removes the folder (a failure to
    // remove is ignored) and always fetches. The hub's errors pass through.
    std::filesystem::path download(bool force,
                                   const DownloadProgressHandler& progressHandler) const;

    // The compiled model, else the source package compiled for this load alone (nothing is
    // kept), on `computeUnits`. Throws ASRError::processingFailed ("<display name> model not
    // found: " and the base name) when the folder holds neither, and the runtime's errors.
    std::shared_ptr<platform::ml::MLModel> loadModel(
        std::string_view baseName, const std::filesystem::path& folder,
        platform::ml::MLComputeUnits computeUnits) const;

    // Every model in order, each on its own compute units. The first failure ends the load.
    std::vector<std::shared_ptr<platform::ml::MLModel>> loadModels(
        std::span<const BundleModel> models, const std::filesystem::path& folder) const;

    // Runs `load(folder())` under the hub's loading with recovery: missing files are fetched
    // first, and a load that fails for a reason a fresh download could cure deletes the
    // folder, fetches it again and runs once more. Returns what `load` builds.
    template <typename Load>
    requires std::is_invocable_v<Load&, const std::filesystem::path&>
    auto loadWithRecovery(const DownloadProgressHandler& progressHandler, Load load) const {
        const auto where = folder();
        return ModelHub::loadWithRecovery(repo_, modelsRootDirectory(), requiredFiles_, variant_,
                                          DownloadConfig{}, progressHandler,
                                          [&] { return load(where); });
    }

  private:
    Repo repo_;
    std::string displayName_;
    std::set<std::string> requiredFiles_;
    std::optional<std::string> variant_;
    BundleNotes notes_;
    const AppLogger& logger_;
};

}  // namespace sonavex
