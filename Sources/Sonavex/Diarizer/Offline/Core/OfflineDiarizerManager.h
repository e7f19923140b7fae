#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Diarizer/DiarizerTypes.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerConfig.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerModels.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerTypes.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioSampleSource.h"

namespace sonavex {

// Diarizes whole recordings: who speaks when, with one embedding per speaker. A run has two
// phases. Preparation segments the recording window by window while a second worker embeds
// each window's local speakers as soon as it is decoded (the two meet through an unbounded
// stream). Clustering then labels the embeddings agglomeratively, refines them with VBx,
// holds the speaker count to the configured bounds, gives each window's local speakers
// distinct clusters and rebuilds speaker segments from the windows.
//
// Loads its models through the model hub on first use (or takes a bundle the caller loaded)
// and warms them up. Not an actor and without a lock: one caller at a time; callers sharing a
// manager serialise their calls. Preparation runs its two workers on threads of their own;
// everything else runs on the calling thread. Cancelling the calling task cancels both
// workers, and the run throws platform::concurrency::CancellationError.
class OfflineDiarizerManager {
  public:
    // (windows segmented so far, windows expected), called on the segmentation worker's thread
    // once per window in window order; it must return quickly.
    using ProgressCallback = std::function<void(std::int64_t segmented, std::int64_t expected)>;

    explicit OfflineDiarizerManager(OfflineDiarizerConfig config = {});

    // Installs the bundle, replacing any earlier one; no warm-up.
    void initialize(OfflineDiarizerModels models);

    // Loads the models from `directory` (the default models folder when absent), installs and
    // warms them up; returns at once when models are there and no reload is forced. A forced
    // reload first deletes the repository folder ("speaker-diarization"). The load is the
    // hub's, with its one recovery from a damaged cache (none for a cancellation, offline mode
    // or a passing network fault), and this manager's log lines around it ("Initial offline
    // diarizer model load failed: ", "Attempting fallback download and compilation", ...). The
    // last failure is thrown; the installed bundle stays as it was.
    void prepareModels(
        const std::optional<std::filesystem::path>& directory = std::nullopt,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
        bool forceRedownload = false);

    // Both phases. Samples must already be mono at segmentation.sampleRate.
    DiarizationResult process(std::vector<float> audio, const ProgressCallback& progress = {});
    DiarizationResult process(std::shared_ptr<const AudioSampleSource> audioSource,
                              double audioLoadingSeconds, const ProgressCallback& progress = {});
    // Decodes the file into a temporary mono file at the segmentation's rate first (its error,
    // AudioSourceError, is thrown as it is) and deletes that file however the run ends.
    DiarizationResult process(const std::filesystem::path& audioFile,
                              const ProgressCallback& progress = {});

    // The first phase. Validates the configuration first (its error before anything else),
    // then loads the models when none are installed. Throws the workers' errors unchanged
    // (OfflineDiarizationError::noSpeechDetected for an empty recording);
    // OfflineDiarizationError::processingFailed "Offline preparation workers ended without
    // complete results" should a worker end without its result.
    PreparedDiarization prepare(std::vector<float> audio, const ProgressCallback& progress = {});
    PreparedDiarization prepare(std::shared_ptr<const AudioSampleSource> audioSource,
                                double audioLoadingSeconds, const ProgressCallback& progress = {});

    // The second phase. OfflineDiarizationError modelNotLoaded ("offline-diarizer") without
    // models (or with a bundle lacking one), noSpeechDetected without embeddings; the export's
    // write error when the configuration names an export path that cannot be written.
    DiarizationResult cluster(const PreparedDiarization& prepared) const;

    const OfflineDiarizerConfig& config() const { return config_; }
    const std::optional<OfflineDiarizerModels>& models() const { return models_; }

    // Whether the host runs the one system release whose CPU inference path is known to crash
    // offline diarization (macOS 14); false on every other system, Linux included.
    static bool hostHasKnownInferenceCrash();

  private:
    // The installed bundle; modelNotLoaded ("offline-diarizer") without one, or when a caller's
    // bundle lacks one of the four models.
    const OfflineDiarizerModels& installedModels() const;
    void prewarmModels(const OfflineDiarizerModels& models) const;
    void prewarmSegmentationModel(const OfflineDiarizerModels& models) const;
    void prewarmEmbeddingStack(const OfflineDiarizerModels& models) const;
    // Deletes "speaker-diarization" under `directory` when anything is there; throws the file
    // system's error.
    static void purgeDiarizerRepo(const std::filesystem::path& directory);

    AppLogger logger_{"OfflineDiarizer"};
    OfflineDiarizerConfig config_;
    std::optional<OfflineDiarizerModels> models_;
};

}  // namespace sonavex
