#include "Sonavex/Shared/ModelBundle.h"

#include <system_error>
#include <utility>

#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/CompiledModelLoading.h"
#include "Sonavex/Shared/Download/ModelCache.h"

namespace sonavex {

namespace fs = std::filesystem;

BundleNotes BundleNotes::of(std::string_view name) {
    const std::string family(name);
    return {family + " models already present at: ",
            "Downloading " + family + " models from HuggingFace...",
            "Successfully downloaded " + family + " models"};
}

ModelBundle::ModelBundle(Repo repo, std::string displayName, std::set<std::string> requiredFiles,
                         std::optional<std::string> variant, BundleNotes notes,
                         const AppLogger& logger)
    : repo_(repo),
      displayName_(std::move(displayName)),
      requiredFiles_(std::move(requiredFiles)),
      variant_(std::move(variant)),
      notes_(std::move(notes)),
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

std::set<std::string> ModelBundle::compiledNames(std::span<const BundleModel> models) {
    std::set<std::string> names;
    for (const auto& model : models) {
        names.insert(std::string(model.baseName) + ".mlmodelc");
    }
    return names;
}

fs::path ModelBundle::folder() const {
    return modelsRootDirectory() / std::string(folderName(repo_));
}

bool ModelBundle::isComplete(const fs::path& folder) const {
    return ModelCache::incompleteFiles(folder, requiredFiles_).empty();
}

fs::path ModelBundle::download(bool force, const DownloadProgressHandler& progressHandler) const {
    const fs::path where = folder();
    if (force) {
        std::error_code ignored;
        fs::remove_all(where, ignored);
    } else if (isComplete(where)) {
        logger_.info(notes_.alreadyPresentAt + where.string());
        return where;
    }
    logger_.info(notes_.downloading);
    ModelHub::download(repo_, modelsRootDirectory(), variant_, {}, DownloadConfig{},
                       progressHandler);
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
    auto model = loadCompiledOrPackage(folder, baseName, configuration);
    if (!model) {
        throw ASRError::processingFailed(displayName_ +
                                         " model not found: " + std::string(baseName));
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

}  // namespace sonavex
