#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The FSMN voice-activity detector's two models: the preprocessor ("waveform" float32 [1, N],
// the samples times 32768, to "features" float32 [1, T, 400], one frame per 10 ms) and the
// scorer ("feats" float32 [1, P, 400], P one of 512, 1024, 2048 and 3072, to "scores"
// [1, P, K], whose first score per frame is its silence probability). They live in
// "fsmn-vad" in the engine's models folder as "FsmnVadPreprocessor.mlmodelc" and
// "FsmnVad.mlmodelc". Immutable once made; copies share the models.
struct FsmnVadModels {
    // Loaded on the CPU only.
    std::shared_ptr<platform::ml::MLModel> preprocessor{};
    // Loaded on the CPU and the Neural Engine.
    std::shared_ptr<platform::ml::MLModel> scorer{};

    // The engine's logger for these models (category "FsmnVadModels").
    static const AppLogger& logger();

    // "Sonavex/Models" in the Application Support folder.
    static std::filesystem::path modelsRootDirectory();

    // Brings both models into the repository's folder under the models root and returns that
    // folder: at once when both compiled models are there and complete, unless `force`, which
    // first removes the folder (a failure to remove is ignored) and always downloads. The
    // hub's errors pass through.
    static std::filesystem::path download(bool force = false,
                                          const DownloadProgressHandler& progressHandler = {});

    // Whether both compiled model folders are in `folder`, complete (no leftover partial
    // download).
    static bool modelsExist(const std::filesystem::path& folder);

    // Loads both models from `folder`, compiling a source package ("<name>.mlpackage") where
    // the compiled model is missing. Throws ASRError::processingFailed ("FSMN-VAD model not
    // found: " and the name) when neither is there, and the model runtime's errors.
    static FsmnVadModels load(const std::filesystem::path& folder);

    // Loads from the models folder through the hub's loading with recovery: missing files are
    // downloaded first, and a failed load clears the folder, downloads again and loads once
    // more.
    static FsmnVadModels downloadAndLoad(const DownloadProgressHandler& progressHandler = {});
};

}  // namespace sonavex
