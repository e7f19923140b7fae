#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "Sonavex/Diarizer/DiarizerTimeline.h"
#include "Sonavex/Diarizer/Sortformer/Offline/OfflineSortformerConfig.h"
#include "Sonavex/Diarizer/Sortformer/Offline/OfflineSortformerModels.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace sonavex {

// Who spoke when in a whole recording at once: the offline Sortformer model over overlapping
// windows of the recording's log-mel frames, each window's speakers put into the order of the
// earlier windows by their agreement in the overlap, overlapping frames averaged, and the result
// turned into a finalized timeline. Runs are serialised by one lock.
class OfflineSortformerDiarizer {
  public:
    // The timeline settings' speaker count is always the model's four; the default settings are
    // the timeline's defaults at 0.08 s frames.
    explicit OfflineSortformerDiarizer(
        OfflineSortformerConfig config = OfflineSortformerConfig::offlineV2_1(),
        std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);

    const OfflineSortformerConfig& config() const { return config_; }
    bool isAvailable() const;

    void initialize(const std::filesystem::path& modelPath,
                    platform::ml::MLComputeUnits computeUnits);
    void initializeFromHuggingFace(platform::ml::MLComputeUnits computeUnits,
                                   const DownloadProgressHandler& progressHandler = {});
    void initialize(OfflineSortformerModels models);

    // A new finalized timeline of the recording (empty for no audio). SortformerError::
    // notInitialized without models; SortformerError::inferenceFailed for a window whose output
    // is shorter than its frames; the model's and the converter's errors pass through.
    std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                      std::optional<double> sourceSampleRate);
    std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFileURL);

  private:
    AppLogger logger_{"OfflineSortformerDiarizer"};
    const OfflineSortformerConfig config_;
    DiarizerTimelineConfig timelineConfig_;
    AudioMelSpectrogram melSpectrogram_;
    mutable std::mutex mutex_;
    std::optional<OfflineSortformerModels> models_;
};

}  // namespace sonavex
