#pragma once

#include <exception>
#include <filesystem>
#include <functional>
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
#include "Sonavex/ModelNames/Repo.h"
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

// The info lines of a bundle's download, in its family's words. Each is written only when set.
struct BundleNotes {
    // Written before the folder's path when the folder is complete already.
    std::optional<std::string> alreadyPresentAt{};
    // Written as it is when the folder is complete already, where no path follows.
    std::optional<std::string> alreadyPresent{};
    // Written before fetching.
    std::optional<std::string> downloading{};
    // Written after fetching.
    std::optional<std::string> downloaded{};

    // "<name> models already present at: ", "Downloading <name> models from HuggingFace..."
    // and "Successfully downloaded <name> models".
    static BundleNotes of(std::string_view name);
};

// How a family words its bundle's failures: each maker gives the error to throw.
struct BundleErrors {
    // A download that failed, given the hub's error; none passes the hub's error on.
    std::function<std::exception_ptr(const std::exception& failure)> downloadFailed{};
    // A model the folder does not hold, given the name it was asked for by.
    std::function<std::exception_ptr(const std::string& name)> modelNotFound{};
    // A model the runtime refused, given its name and the runtime's error; none passes the
    // runtime's error on.
    std::function<std::exception_ptr(const std::string& name, const std::exception& failure)>
        modelRefused{};
};

// When a bundle's folder counts as holding its files.
enum class BundlePresence {
    // None missing, and no compiled model unsound or holding a leftover partial download.
    complete,
    // Something at each required name's path, whatever it holds (the synthesis caches' rule: a
    // damaged file shows when it is loaded).
    exists,
};

// A family's models kept as a bundle of files in its repository's folder below a root: each
// model compiled ("<base name>.mlmodelc", or a file of its own name) or as a source package
// compiled at every load, beside whatever other files the family reads. The one way a family
// loads such a bundle is its own load of the folder run by the model hub's loading with
// recovery (loadWithRecovery), which fetches what is missing and recovers once from a damaged
// cache; `download` serves callers that only want the files. Immutable; safe from any thread.
class ModelBundle {
  public:
    // A bundle as a family defines it.
    struct Definition {
        Repo repo;
        // The folder holding the repository's folder (folderName(repo)).
        std::filesystem::path root;
        std::set<std::string> requiredFiles{};
        // The hub's variant of the repository the download fetches.
        std::optional<std::string> variant{};
        BundlePresence presence = BundlePresence::exists;
        BundleNotes notes{};
        BundleErrors errors{};
        // How the hub brings the files into the root, given the root; none: the repository's
        // download of the variant. Its failure is worded as errors.downloadFailed says.
        std::function<void(const std::filesystem::path& root, const DownloadProgressHandler&)>
            hubDownload{};
        // Fetches, into the folder, the files the hub's download does not bring, right after
        // it; its failures pass on as they come.
        std::function<void(const std::filesystem::path& folder)> fetchBeside{};
        // Brings a folder found complete up to date (files added to the repository since, a
        // variant no longer wanted), right after the "already present" line; its failures pass
        // on as they come.
        std::function<void(const std::filesystem::path& folder)> updatePresent{};
    };

    // How one load of the bundle meets the hub's recovery.
    struct Recovery {
        DownloadProgressHandler progressHandler{};
        // Whether the load first brings the files (download). A model loaded on first use from
        // files an earlier load brought loads without, and only a recovery fetches.
        bool fetchFirst = true;
        // Runs each fetch, given it: an actor gives itself up around it. None runs it as is.
        std::function<void(const std::function<void()>& fetch)> runFetch{};
        // Failures besides damaged models that a fresh download cures.
        std::function<bool(const std::exception_ptr& failure)> alsoDamage{};
        // The family's lines around the recovery.
        RecoveryNotes notes{};
        // What a recovery deletes before it fetches again; none: the folder.
        std::vector<std::filesystem::path> purgedItems{};
    };

    // A bundle of the engine's models root (modelsRootDirectory(), taken at each use), complete
    // by the cache's rule. `displayName` names the family in its messages ("<name> model not
    // found: ..." as ASRError::processingFailed); the hub's download fetches the repository's
    // own files for `variant`, and its errors pass on.
    ModelBundle(Repo repo, std::string displayName, std::set<std::string> requiredFiles,
                std::optional<std::string> variant, BundleNotes notes, const AppLogger& logger);
    ModelBundle(Definition definition, const AppLogger& logger);

    // "Sonavex/Models" in the Application Support folder; in the temporary folder when the
    // platform knows no Application Support folder.
    static std::filesystem::path modelsRootDirectory();

    // Each model's compiled form, "<base name>.mlmodelc".
    static std::set<std::string> compiledNames(std::span<const BundleModel> models);

    // The folder holding the repository's folder.
    std::filesystem::path root() const;
    // The repository's folder under the root.
    std::filesystem::path folder() const;
    const std::set<std::string>& requiredFiles() const { return requiredFiles_; }

    // Whether the folder holds every required file, as the bundle's presence rule counts it.
    bool isComplete(const std::filesystem::path& folder) const;

    // Brings the files into folder() and returns it: at once, with the "already present" line,
    // when they are there, unless `force`, which first removes the folder (a failure to remove
    // is ignored) and always fetches. A failed download is worded by errors.downloadFailed.
    std::filesystem::path download(bool force,
                                   const DownloadProgressHandler& progressHandler) const;

    // The compiled model, else the source package compiled for this load alone (nothing is
    // kept), on `computeUnits`. Throws errors.modelNotFound with the base name when the folder
    // holds neither, and the runtime's errors.
    std::shared_ptr<platform::ml::MLModel> loadModel(
        std::string_view baseName, const std::filesystem::path& folder,
        platform::ml::MLComputeUnits computeUnits) const;

    // Every model in order, each on its own compute units. The first failure ends the load.
    std::vector<std::shared_ptr<platform::ml::MLModel>> loadModels(
        std::span<const BundleModel> models, const std::filesystem::path& folder) const;

    // The model at `file` in the folder (a compiled model folder, or any form the runtime
    // reads), on `configuration`. Throws errors.modelNotFound with the file when nothing is at
    // its path, and errors.modelRefused when the runtime refuses it.
    std::shared_ptr<platform::ml::MLModel> loadModelFile(
        std::string_view file, const std::filesystem::path& folder,
        const platform::ml::MLModelConfiguration& configuration) const;

    // The required models in place in the folder (a compiled model folder holding its data
    // file) whose content no model runtime recognises: damage a fresh download replaces. A
    // model the runtime reads and refuses anyway, or one not in place, is none.
    std::vector<std::string> damagedModels(const std::filesystem::path& folder) const;

    // Runs `load(folder())` under the hub's loading with recovery: missing files are fetched
    // first, and a load that fails for a reason a fresh download could cure deletes the
    // folder, fetches it again and runs once more. Returns what `load` builds.
    template <typename Load>
    requires std::is_invocable_v<Load&, const std::filesystem::path&>
    auto loadWithRecovery(const DownloadProgressHandler& progressHandler, Load load) const {
        const auto where = folder();
        return ModelHub::loadWithRecovery(repo_, root(), requiredFiles_, variant_, DownloadConfig{},
                                          progressHandler, [&] { return load(where); });
    }

    // Runs `load(folder())` under the hub's loading with recovery, the files brought by
    // download(false): a load that fails on damage (damagedModels, or what the recovery adds)
    // deletes the folder (or the recovery's items), fetches again and runs `load` once more,
    // whose failure is passed on; any other failure is passed on at once, nothing deleted.
    // Returns what `load` builds.
    template <typename Load>
    requires std::is_invocable_v<Load&, const std::filesystem::path&>
    auto loadWithRecovery(const Recovery& recovery, Load load) const {
        const auto where = folder();
        return ModelHub::loadWithRecovery(
            attempt(recovery), [&] { return load(where); }, recovery.notes);
    }

  private:
    RecoverableLoad attempt(const Recovery& recovery) const;

    Repo repo_;
    // None: the engine's models root, taken at each use.
    std::optional<std::filesystem::path> root_;
    std::set<std::string> requiredFiles_;
    std::optional<std::string> variant_;
    BundlePresence presence_;
    BundleNotes notes_;
    BundleErrors errors_;
    std::function<void(const std::filesystem::path&, const DownloadProgressHandler&)> hubDownload_;
    std::function<void(const std::filesystem::path&)> fetchBeside_;
    std::function<void(const std::filesystem::path&)> updatePresent_;
    const AppLogger& logger_;
};

}  // namespace sonavex
