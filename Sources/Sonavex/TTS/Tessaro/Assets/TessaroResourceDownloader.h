#pragma once

#include <filesystem>
#include <optional>

#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroVariant.h"

// Puts a Tessaro variant's nine compiled models (the encoder and one synthesizer per frame
// bucket) on disk, in <root>/tessaro-v2-coreml/<variant>, root being the caller's folder or the
// synthesis cache root's "Models". A folder that holds all nine makes no request; the files
// found are not checked for content (the hub checks what it downloads).
//
// Stateless free functions, safe on any thread; ensureModels blocks on its download.
namespace sonavex::TessaroResourceDownloader {

// The variant's files as a model bundle of the root (the synthesis cache root's "Models" made
// when no folder is given; its errors pass through): present when each of the nine names
// exists, its lines and download failures as ensureModels says, a missing model
// TessaroError::modelFileNotFound(file name) and one the runtime refuses
// corruptedModel(file name, reason).
ModelBundle bundle(TessaroVariant variant, const std::optional<std::filesystem::path>& directory);

// The variant's model folder. When any of the nine names is missing there (files or folders
// alike), the variant's repository is downloaded into the root (not the folder) with the
// default download settings, the progress handler receiving the hub's progress. Any download
// failure is TessaroError::downloadFailed carrying the hub's description; errors of making the
// default root pass through unchanged.
std::filesystem::path ensureModels(TessaroVariant variant,
                                   const std::optional<std::filesystem::path>& directory,
                                   const DownloadProgressHandler& progressHandler = {});

}  // namespace sonavex::TessaroResourceDownloader
