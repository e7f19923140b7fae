/*
 * Finds, fetches and loads the compiled models of one repository. download() asks modelsExist()
 * whether the folder is complete and otherwise has the hub fetch the repository; loadModel() then
 * opens one model from a folder the caller passes, so it neither downloads nor checks the rest.
 */
#include "Sonavex/Shared/LocalModelFamily.h"

#include <exception>
#include <system_error>

#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/CompiledModelLoading.h"
#include "Sonavex/Shared/Download/ModelHub.h"

namespace sonavex {

namespace fs = std::filesystem;

// The logger is held by reference and must outlive the family.
LocalModelFamily::LocalModelFamily(Repo repo, std::string displayName,
                                   std::vector<std::string> modelNames, const AppLogger& logger,
                                   MissingModelError missingModelError)
    : repo_(repo),
      displayName_(std::move(displayName)),
      modelNames_(std::move(modelNames)),
      logger_(logger),
      missingModelError_(std::move(missingModelError)) {}

fs::path LocalModelFamily::modelsRootDirectory() {
    fs::path base;
    try {
        base = platform::system::applicationSupportDirectory();
    } catch (const std::exception&) {
        base = platform::system::temporaryDirectory();
    }
    return base / "Sonavex" / "Models";
}

platform::ml::MLModelConfiguration LocalModelFamily::runningOn(platform::ml::MLComputeUnits units) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    return configuration;
}

fs::path LocalModelFamily::folder() const {
    return modelsRootDirectory() / std::string(folderName(repo_));
}

fs::path LocalModelFamily::download(bool force,
                                    const DownloadProgressHandler& progressHandler) const {
    const fs::path root = modelsRootDirectory();
    const fs::path repositoryFolder = root / std::string(folderName(repo_));
    if (force) {
        std::error_code ignored;
        // The error_code overload reports a failed removal instead of throwing, so the download
        // still goes ahead; an absent folder is no error.
        fs::remove_all(repositoryFolder, ignored);
    } else if (modelsExist(repositoryFolder)) {
        logger_.info(displayName_ + " models already present at: " + repositoryFolder.string());
        return repositoryFolder;
    }
    logger_.info("Downloading " + displayName_ + " models from HuggingFace...");
    // The hub is handed the root, so the returned folder is right only while the hub places the
    // repository under the same folderName.
    ModelHub::download(repo_, root, std::nullopt, {}, DownloadConfig{}, progressHandler);
    return repositoryFolder;
}

// Only presence is tested, not content, and an empty name list gives true. This is stricter than
// loadModel: a folder holding only source packages is downloaded again, although loadModel could
// compile them.
bool LocalModelFamily::modelsExist(const fs::path& folder) const {
    for (const auto& name : modelNames_) {
        if (!fs::exists(folder / (name + ".mlmodelc"))) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<platform::ml::MLModel> LocalModelFamily::loadModel(
    std::string_view name, const fs::path& folder,
    const platform::ml::MLModelConfiguration& configuration) const {
    const fs::path compiled = folder / (std::string(name) + ".mlmodelc");
    if (fs::exists(compiled)) {
        return platform::ml::MLModel::load(compiled, configuration);
    }
    const fs::path package = folder / (std::string(name) + ".mlpackage");
    if (!fs::exists(package)) {
        // The family's function must return a non-null pointer, since rethrowing a null one is
        // undefined behaviour.
        std::rethrow_exception(
            missingModelError_(displayName_ + " model not found: " + std::string(name)));
    }
    return compileAndLoad(package, configuration);
}

}  // namespace sonavex
