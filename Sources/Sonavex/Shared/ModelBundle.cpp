/*
 * Fetches a family's model files into its repository folder, loads them, and tells the hub's
 * recovery which failures count as damage. A download first tests the folder against the presence
 * rule, then goes through the family's own hook or the model hub, and then runs any extra fetch.
 * Loading takes the folder as given and turns a missing or refused model into the family's own
 * errors. For a load with recovery, attempt() ties these together, using download() as the fetch
 * and damagedModels() as the diagnosis. The members are not changed after construction.
 */
#include "Sonavex/Shared/ModelBundle.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelBackend.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/CompiledModelLoading.h"
#include "Sonavex/Shared/Download/ModelCache.h"

namespace sonavex {

namespace fs = std::filesystem;

// The path is appended directly to alreadyPresentAt, hence its trailing space. alreadyPresent
// stays unset, so a complete folder gives one line, not two.
BundleNotes BundleNotes::of(std::string_view name) {
    const std::string family(name);
    return {.alreadyPresentAt = family + " models already present at: ",
            .downloading = "Downloading " + family + " models from HuggingFace...",
            .downloaded = "Successfully downloaded " + family + " models"};
}

// root_ is left empty, so root() works out the models root on each call. downloadFailed and
// modelRefused stay unset too, which lets those errors through unchanged. The logger is held by
// reference and must outlive the bundle.
ModelBundle::ModelBundle(Repo repo, std::string displayName, std::set<std::string> requiredFiles,
                         std::optional<std::string> variant, BundleNotes notes,
                         const AppLogger& logger)
    : repo_(repo),
      requiredFiles_(std::move(requiredFiles)),
      variant_(std::move(variant)),
      presence_(BundlePresence::complete),
      notes_(std::move(notes)),
      errors_{.modelNotFound =
                  [displayName = std::move(displayName)](const std::string& name) {
                      return std::make_exception_ptr(
                          ASRError::processingFailed(displayName + " model not found: " + name));
                  }},
      logger_(logger) {}

// modelNotFound is called without a test when a model is absent, so a definition whose models get
// loaded has to supply it.
ModelBundle::ModelBundle(Definition definition, const AppLogger& logger)
    : repo_(definition.repo),
      root_(std::move(definition.root)),
      requiredFiles_(std::move(definition.requiredFiles)),
      variant_(std::move(definition.variant)),
      presence_(definition.presence),
      notes_(std::move(definition.notes)),
      errors_(std::move(definition.errors)),
      hubDownload_(std::move(definition.hubDownload)),
      fetchBeside_(std::move(definition.fetchBeside)),
      updatePresent_(std::move(definition.updatePresent)),
      logger_(logger) {}

fs::path ModelBundle::modelsRootDirectory() {
    fs::path base;
    try {
        base = platform::system::applicationSupportDirectory();
    } catch (const std::exception&) {
        base = platform::system::temporaryDirectory();
    }
    return base / "Sonavex" / "Models";
}

// Being a set, the result holds a base name once even when several entries share it, for instance
// to run on different compute units.
std::set<std::string> ModelBundle::compiledNames(std::span<const BundleModel> models) {
    std::set<std::string> names;
    for (const auto& model : models) {
        names.insert(std::string(model.baseName) + ".mlmodelc");
    }
    return names;
}

fs::path ModelBundle::root() const {
    return root_ ? *root_ : modelsRootDirectory();
}

fs::path ModelBundle::folder() const {
    return root() / std::string(folderName(repo_));
}

// Under either rule the answer depends on requiredFiles_ alone. With the exists rule an empty set
// counts as complete, so an unforced download then returns without fetching.
bool ModelBundle::isComplete(const fs::path& folder) const {
    if (presence_ == BundlePresence::exists) {
        return std::all_of(requiredFiles_.begin(), requiredFiles_.end(), [&](const auto& name) {
            return platform::files::fileExists(folder / name);
        });
    }
    return ModelCache::incompleteFiles(folder, requiredFiles_).empty();
}

fs::path ModelBundle::download(bool force, const DownloadProgressHandler& progressHandler) const {
    const fs::path where = folder();
    if (force) {
        // The error code overload keeps a failed removal from throwing; the fetch below runs
        // regardless, because this branch skips the completeness test.
        std::error_code ignored;
        fs::remove_all(where, ignored);
    } else if (isComplete(where)) {
        if (notes_.alreadyPresentAt) {
            logger_.info(*notes_.alreadyPresentAt + where.string());
        }
        if (notes_.alreadyPresent) {
            logger_.info(*notes_.alreadyPresent);
        }
        // Runs only for a folder found complete; a fresh fetch goes through fetchBeside_ instead.
        if (updatePresent_) {
            updatePresent_(where);
        }
        return where;
    }
    if (notes_.downloading) {
        logger_.info(*notes_.downloading);
    }
    try {
        // The hook receives the root, not the repository folder, just as the hub call does, so it
        // has to create the folder that `where` names.
        if (hubDownload_) {
            hubDownload_(root(), progressHandler);
        } else {
            ModelHub::download(repo_, root(), variant_, {}, DownloadConfig{}, progressHandler);
        }
    } catch (const std::exception& failure) {
        if (!errors_.downloadFailed) {
            throw;
        }
        // downloadFailed only builds the exception; throwing it happens here, while the hub's
        // error is still alive to be read.
        std::rethrow_exception(errors_.downloadFailed(failure));
    }
    // Outside the try block, so a failure here is not reworded by downloadFailed, and the
    // "downloaded" line is not written.
    if (fetchBeside_) {
        fetchBeside_(where);
    }
    if (notes_.downloaded) {
        logger_.info(*notes_.downloaded);
    }
    return where;
}

std::shared_ptr<platform::ml::MLModel> ModelBundle::loadModel(
    std::string_view baseName, const fs::path& folder,
    platform::ml::MLComputeUnits computeUnits) const {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    // A null result means that neither form was found; errors thrown while loading pass through
    // untouched.
    auto model = loadCompiledOrPackage(folder, baseName, configuration);
    if (!model) {
        std::rethrow_exception(errors_.modelNotFound(std::string(baseName)));
    }
    return model;
}

std::vector<std::shared_ptr<platform::ml::MLModel>> ModelBundle::loadModels(
    std::span<const BundleModel> models, const fs::path& folder) const {
    std::vector<std::shared_ptr<platform::ml::MLModel>> loaded;
    loaded.reserve(models.size());
    for (const auto& model : models) {
        loaded.push_back(loadModel(model.baseName, folder, model.computeUnits));
    }
    return loaded;
}

std::shared_ptr<platform::ml::MLModel> ModelBundle::loadModelFile(
    std::string_view file, const fs::path& folder,
    const platform::ml::MLModelConfiguration& configuration) const {
    const std::string name(file);
    const fs::path path = folder / name;
    // Testing for the file first keeps absence apart from refusal: past this point a failure means
    // the runtime rejected something that exists.
    if (!platform::files::fileExists(path)) {
        std::rethrow_exception(errors_.modelNotFound(name));
    }
    try {
        return platform::ml::MLModel::load(path, configuration);
    } catch (const std::exception& failure) {
        if (!errors_.modelRefused) {
            throw;
        }
        std::rethrow_exception(errors_.modelRefused(name, failure));
    }
}

// Looks only at required names ending in .mlmodelc that have the compiled layout; a missing model
// or another kind of file is skipped, not reported. One backend accepting the path is enough for a
// model to count as readable.
std::vector<std::string> ModelBundle::damagedModels(const fs::path& folder) const {
    const auto backends = platform::ml::registeredModelBackends();
    std::vector<std::string> damaged;
    for (const auto& name : requiredFiles_) {
        const fs::path path = folder / name;
        if (!name.ends_with(".mlmodelc") || !ModelCache::hasCompiledModelLayout(path)) {
            continue;
        }
        const bool readable =
            std::any_of(backends.begin(), backends.end(),
                        [&](const auto& backend) { return backend->canLoad(path); });
        if (!readable) {
            damaged.push_back(name);
        }
    }
    return damaged;
}

// The lambdas keep `this` and a reference to `recovery`, so the returned value must not be used
// after either is gone. `load` stays empty because loadWithRecovery passes the load as a separate
// argument.
RecoverableLoad ModelBundle::attempt(const Recovery& recovery) const {
    return {.repo = repo_,
            .directory = root(),
            .diagnosedFiles = requiredFiles_,
            .fetch =
                [this, &recovery] {
                    // Not forced, so a complete folder costs no download. After a recovery has
                    // deleted items, the same call finds the folder incomplete and fetches,
                    // provided a required file was among them.
                    const auto fetch = [&] { download(false, recovery.progressHandler); };
                    if (recovery.runFetch) {
                        recovery.runFetch(fetch);
                    } else {
                        fetch();
                    }
                },
            .load = {},
            .fetchFirst = recovery.fetchFirst,
            .isDamage =
                [this, &recovery](const std::exception_ptr& failure) {
                    // The folder is examined when the failure occurs, and alsoDamage is asked only
                    // if no damaged model turns up.
                    return !damagedModels(folder()).empty() ||
                           (recovery.alsoDamage && recovery.alsoDamage(failure));
                },
            .purgedItems = recovery.purgedItems};
}

}  // namespace sonavex
