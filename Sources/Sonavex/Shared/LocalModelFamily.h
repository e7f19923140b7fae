#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// A family of compiled models kept in its repository's folder under the engine's models root,
// fetched whole through the model hub when one is missing and loaded one by one, compiling a
// source package where the compiled model is missing. There is no recovery from a damaged
// folder beyond a forced download. Immutable; safe from any thread.
class LocalModelFamily {
  public:
    // The error the family's own error type reports a missing model with, made from its message.
    using MissingModelError = std::function<std::exception_ptr(const std::string& message)>;

    // `displayName` names the family in messages ("<name> models already present at: ...");
    // `modelNames` are the base names of its compiled models, looked for in this order.
    LocalModelFamily(Repo repo, std::string displayName, std::vector<std::string> modelNames,
                     const AppLogger& logger, MissingModelError missingModelError);

    // "Sonavex/Models" in the Application Support folder; in the temporary folder when the
    // platform knows no Application Support folder.
    static std::filesystem::path modelsRootDirectory();

    // A configuration of the platform's defaults running on `units`.
    static platform::ml::MLModelConfiguration runningOn(platform::ml::MLComputeUnits units);

    // The repository's folder under the models root.
    std::filesystem::path folder() const;

    // Brings every model into folder() and returns it: at once, logging "<name> models already
    // present at: <folder>", when they are all there, unless `force`, which first removes the
    // folder (a failure to remove is ignored) and always downloads, logging "Downloading
    // <name> models from HuggingFace...". The hub's errors pass through.
    std::filesystem::path download(bool force,
                                   const DownloadProgressHandler& progressHandler) const;

    // Whether each compiled model folder ("<name>.mlmodelc") is in `folder`, looked for in
    // order up to the first missing one; source packages do not count.
    bool modelsExist(const std::filesystem::path& folder) const;

    // "<name>.mlmodelc" from `folder`, else "<name>.mlpackage" compiled for this load alone.
    // Throws the family's missing-model error ("<display name> model not found: <name>") when
    // neither is there, and the model runtime's errors.
    std::shared_ptr<platform::ml::MLModel> loadModel(
        std::string_view name, const std::filesystem::path& folder,
        const platform::ml::MLModelConfiguration& configuration) const;

  private:
    Repo repo_;
    std::string displayName_;
    std::vector<std::string> modelNames_;
    const AppLogger& logger_;
    MissingModelError missingModelError_;
};

}  // namespace sonavex
