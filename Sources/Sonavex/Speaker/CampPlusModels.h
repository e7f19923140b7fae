#pragma once

#include <filesystem>
#include <memory>

#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The CAM++ speaker embedder's two models: the preprocessor ("waveform" float32 [1, N], the
// samples times 32768, to "features") and the CAM++ network ("feats", the preprocessor's
// features, to "embedding"). They live in "campplus" under the engine's models root as
// "CamPlusPreprocessor.mlmodelc" and "CamPlusPlus.mlmodelc"; a model package of the same base
// name (".mlpackage") stands in for a missing compiled model and is compiled on load.
// Immutable once made; copies share the models.
struct CampPlusModels {
    // Loaded on the CPU only.
    std::shared_ptr<platform::ml::MLModel> preprocessor{};
    // Loaded on the CPU and the GPU.
    std::shared_ptr<platform::ml::MLModel> model{};

    // The logger of these models (category "CampPlusModels").
    static const AppLogger& logger();

    // Brings both models into "campplus" under the models root and returns that folder: at
    // once when both compiled models are there and complete, unless `force`, which first
    // removes the folder (a failure to remove is ignored) and always downloads. The hub's
    // errors pass through.
    static std::filesystem::path download(bool force = false,
                                          const DownloadProgressHandler& progressHandler = {});

    // Whether both compiled model folders are in `folder`, complete (no leftover partial
    // download); packages do not count.
    static bool modelsExist(const std::filesystem::path& folder);

    // Loads both models from `folder`. Throws ASRError::processingFailed ("CAM++ model not
    // found: " and the base name) when a model is there neither compiled nor as a package,
    // and the model runtime's errors. No purge and no retry.
    static CampPlusModels load(const std::filesystem::path& folder);

    // Loads from the models folder through the hub's loading with recovery: missing files are
    // downloaded first, and a failed load clears the folder, downloads again and loads once
    // more.
    static CampPlusModels downloadAndLoad(const DownloadProgressHandler& progressHandler = {});
};

}  // namespace sonavex
