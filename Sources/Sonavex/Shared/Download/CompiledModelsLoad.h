#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Model name (as asked for) to the model loaded from it.
using CompiledModels = std::map<std::string, std::shared_ptr<platform::ml::MLModel>>;

// The loading half of loadCompiledModels, for loaders that run under the hub's recovery: each
// of `modelNames` in order from `repositoryFolder`, its layout checked first
// (ModelCache::validateCompiledModelLayout), on `computeUnits`, reporting 0.5 to 1 and logging
// its load time. The first failure ends the load.
CompiledModels loadCompiledModelsFrom(const std::filesystem::path& repositoryFolder,
                                      const std::vector<std::string>& modelNames,
                                      platform::ml::MLComputeUnits computeUnits,
                                      const DownloadProgressHandler& progressHandler);

// Loads the compiled models `modelNames` (folders in the repository's cache folder under
// `directory`), in order, on `computeUnits`, after making sure they and the variant's files are
// there; the download and the loads together get the hub's one recovery, and a second failure
// of either is diagnosed. Reports 0 to 0.5 for the download and 0.5 to 1 for the loads, and
// logs each load's time. Models packaged with the program for the entry (PackagedModels.h) are
// loaded from their file instead, with no cache and no network.
CompiledModels loadCompiledModels(Repo repo, const std::vector<std::string>& modelNames,
                                  const std::filesystem::path& directory,
                                  platform::ml::MLComputeUnits computeUnits,
                                  const std::optional<std::string>& variant,
                                  const DownloadConfig& config,
                                  const DownloadProgressHandler& progressHandler);

}  // namespace sonavex
