#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/ModelBundle.h"

// Makes present on disk the LuxTTS files of one variant, from the repository
// "Brintel/luxtts-coreml" mirrored in the folder "luxtts" below a base folder (the caller's,
// else the synthesis cache root's "Models"). Stateless; each call waits on its file and
// network work.
namespace sonavex::LuxTtsResourceDownloader {

// The variant's files as a model bundle of the base folder (the synthesis cache root's "Models"
// made when no folder is given; its errors pass through): present when each name exists, its
// lines and download failures as ensureModels says, a missing model
// LuxTtsError::modelFileNotFound(relative path) and one the runtime refuses
// corruptedModel(relative path, reason).
ModelBundle bundle(const std::optional<std::filesystem::path>& directory,
                   const std::string& variant);

// The repository folder holding every file ModelNames::LuxTts::requiredFiles names for the
// variant. When all exist ("config.json" included, though nothing reads it) no request is made
// and "LuxTTS assets found in cache at <folder>" is logged; otherwise what is missing is fetched
// through the model hub, any failure thrown as LuxTtsError downloadFailed. Errors creating the
// cache root pass through unchanged.
std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory,
                                   const std::string& variant,
                                   const DownloadProgressHandler& progressHandler = {});

}  // namespace sonavex::LuxTtsResourceDownloader
