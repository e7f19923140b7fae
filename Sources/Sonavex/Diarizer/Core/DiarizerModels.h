#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The streaming diarizer's two compiled models: the pyannote segmentation model
// "pyannote_segmentation.mlmodelc" and the WeSpeaker embedding model "wespeaker_v2.mlmodelc",
// fetched from the diarizer's repository through the model hub (its cache in
// "speaker-diarization" under the models root, recovered once when damaged) or loaded from two
// compiled folders. Immutable once made; copies share the models.
struct DiarizerModels {
    std::shared_ptr<platform::ml::MLModel> segmentationModel{};
    std::shared_ptr<platform::ml::MLModel> embeddingModel{};
    // Seconds spent obtaining and loading both, downloads included.
    double compilationDuration = 0;

    // The logger of the loaders (category "DiarizerModels").
    static const AppLogger& logger();

    static const std::set<std::string>& requiredModelNames();

    // "Sonavex/Models/speaker-diarization" in the Application Support folder.
    static std::filesystem::path defaultModelsDirectory();

    // All compute units, or the CPU and the Neural Engine when a variable "CI" is in the
    // environment (even empty); low-precision accumulation on the GPU allowed.
    static platform::ml::MLModelConfiguration defaultConfiguration();

    // Makes sure both models are in the cache and loads them with the configuration's compute
    // units (the default configuration when none is given). The hub appends the repository's
    // folder to the parent of `to` (defaultModelsDirectory when none), so the models always live
    // in "<parent>/speaker-diarization", whatever `to` is called. The hub's errors pass through;
    // DiarizerError::modelDownloadFailed when it hands back a set lacking either model. The
    // progress handler may be called from any thread.
    static DiarizerModels download(
        const std::optional<std::filesystem::path>& to = std::nullopt,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
        const DownloadProgressHandler& progressHandler = {});
    // The same as download.
    static DiarizerModels load(
        const std::optional<std::filesystem::path>& from = std::nullopt,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
        const DownloadProgressHandler& progressHandler = {});
    // The same as download.
    static DiarizerModels downloadIfNeeded(
        const std::optional<std::filesystem::path>& to = std::nullopt,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
        const DownloadProgressHandler& progressHandler = {});

    // Loads two compiled model folders, without the network or the cache. The model runtime's
    // errors pass through unchanged.
    static DiarizerModels load(
        const std::filesystem::path& localSegmentationModel,
        const std::filesystem::path& localEmbeddingModel,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt);
};

// The namespace of the Core ML diarizer, which has no members of its own.
struct CoreMLDiarizer {};

}  // namespace sonavex
