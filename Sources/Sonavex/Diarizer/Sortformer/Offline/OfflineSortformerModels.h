#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Diarizer/Sortformer/Offline/OfflineSortformerConfig.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The offline Sortformer model with its two inputs, "mel" (float32 [1, 128, 3072], band-major)
// and "mel_length" (int32 [1]), made once, zero-filled and aligned, and refilled for every
// window. Copies share the model and the arrays; the caller serialises the windows.
class OfflineSortformerModels {
  public:
    // A compiled model folder (".mlmodelc") as it is, anything else compiled first. The runtime's
    // errors pass through.
    static OfflineSortformerModels load(const OfflineSortformerConfig& config,
                                        const std::filesystem::path& modelPath,
                                        platform::ml::MLComputeUnits computeUnits);
    // Through the model hub into `cacheDirectory` (the models root when none);
    // SortformerError::modelLoadFailed when the hub hands back no such model.
    static OfflineSortformerModels loadFromHuggingFace(
        const OfflineSortformerConfig& config,
        const std::optional<std::filesystem::path>& cacheDirectory,
        platform::ml::MLComputeUnits computeUnits,
        const DownloadProgressHandler& progressHandler = {});

    OfflineSortformerModels(const OfflineSortformerConfig& config,
                            std::shared_ptr<platform::ml::MLModel> main,
                            double compilationDuration);

    const std::shared_ptr<platform::ml::MLModel>& mainModel() const { return mainModel_; }
    double compilationDuration() const { return compilationDuration_; }
    const OfflineSortformerConfig& config() const { return config_; }

    // One window: min(3072, validMelFrames) frame-major mel frames (128 values each) transposed
    // into "mel", zeros after them, and the model's "speaker_preds" values.
    // SortformerError::inferenceFailed without that output.
    std::vector<float> runOffline(std::span<const float> melTimeMajor,
                                  std::int64_t validMelFrames) const;

  private:
    std::shared_ptr<platform::ml::MLModel> mainModel_;
    double compilationDuration_ = 0;
    OfflineSortformerConfig config_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
    std::shared_ptr<platform::ml::MLMultiArray> melArray_;
    std::shared_ptr<platform::ml::MLMultiArray> melLengthArray_;
};

}  // namespace sonavex
