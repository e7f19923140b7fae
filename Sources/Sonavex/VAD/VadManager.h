#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/VAD/VadTypes.h"

namespace sonavex {

// The Silero voice-activity detector: it holds one model that takes 256 ms of 16 kHz mono
// audio per call ("audio_input" float32 [1, 4160]: 64 samples of context, then the 4096 of
// the chunk; "hidden_state" and "cell_state" float32 [1, 128]) and answers with the chunk's
// speech probability and the next recurrent state ("vad_output", "new_hidden_state" and
// "new_cell_state", found by name even in another letter case or with a suffix). On top of
// that it cuts whole signals into speech segments and turns live audio into speech start and
// end events.
//
// An actor: its calls run one at a time, which is what lets every model call share the three
// pooled input arrays. It keeps no recurrent state between calls: whole signals start from
// zeros, and callers of processChunk and processStreamingChunk carry the state themselves.
class VadManager {
  public:
    static constexpr std::int64_t sampleRate = vadSampleRate;
    static constexpr std::int64_t chunkSize = vadChunkSize;
    // 64 samples of context, then the chunk.
    static constexpr std::int64_t modelInputLength = chunkSize + VadState::contextLength;

    // Loads the model through the model hub from "Sonavex/Models" in the Application Support
    // folder (or "Models" in `modelDirectory`), downloading it when missing and, when a cached
    // model will not load, deleting the cache and fetching it once more. The hub's errors pass
    // through unchanged; a hub that returns no model is VadError::modelLoadingFailed.
    explicit VadManager(VadConfig config, const DownloadProgressHandler& progressHandler = {});
    VadManager(VadConfig config, const std::filesystem::path& modelDirectory,
               const DownloadProgressHandler& progressHandler = {});
    // Around a model already loaded; null leaves the manager without one.
    VadManager(VadConfig config, std::shared_ptr<platform::ml::MLModel> vadModel);

    VadManager(const VadManager&) = delete;
    VadManager& operator=(const VadManager&) = delete;

    bool isAvailable();
    const VadConfig& config() const { return config_; }
    const VadConfig& currentConfig() const { return config_; }

    // --- Per-chunk inference ---

    // One model call on the chunk brought to 4096 samples (longer chunks keep their first
    // 4096, shorter ones repeat their last sample, an empty one is zeros), from `inputState`
    // (zeros when none; other lengths are cut or zero-filled to the model's). Throws
    // VadError::notInitialized without a model and VadError::modelProcessingFailed when the
    // prediction fails or an output is missing or too short.
    VadResult processChunk(std::span<const float> chunk,
                           const std::optional<VadState>& inputState = std::nullopt);

    // One result per 4096 samples (the last chunk may be shorter), the state carried from
    // zeros. The first error ends the call with no results.
    std::vector<VadResult> processAudioSamples(std::span<const float> samples);
    // 16 kHz mono samples, as they are.
    std::vector<VadResult> process(std::span<const float> samples);
    // A buffer in any format, converted to 16 kHz mono first.
    std::vector<VadResult> process(const platform::audio::PCMBuffer& buffer);
    // An audio file, read and converted to 16 kHz mono; the converter's errors pass through.
    std::vector<VadResult> process(const std::filesystem::path& audioFile);

    // --- Speech segmentation ---
    // Each throws std::invalid_argument for a configuration out of its ranges.

    // The speech in 16 kHz mono samples: processAudioSamples, then the results' segments.
    std::vector<VadSegment> segmentSpeech(std::span<const float> samples,
                                          const VadSegmentationConfig& config = {});
    // The speech that the per-chunk results show in `totalSamples` samples; none when there
    // are no results or fewer than one sample.
    std::vector<VadSegment> segmentSpeech(std::span<const VadResult> results,
                                          std::int64_t totalSamples,
                                          const VadSegmentationConfig& config = {});
    // The samples of each speech segment.
    std::vector<std::vector<float>> segmentSpeechAudio(std::span<const float> samples,
                                                       const VadSegmentationConfig& config = {});

    // --- Streaming events ---

    VadStreamState makeStreamState() const { return VadStreamState::initial(); }
    // Feeds the next chunk of a live stream (4096 samples suit the model; other lengths are
    // brought to 4096 for it while the stream advances by the chunk's own length). The
    // state is the one the previous call returned; on an error the caller keeps it.
    VadStreamResult processStreamingChunk(std::span<const float> chunk, const VadStreamState& state,
                                          const VadSegmentationConfig& config, bool returnSeconds,
                                          int timeResolution);

  private:
    void loadModel(const std::filesystem::path& baseDirectory,
                   const DownloadProgressHandler& progressHandler);
    // The actor's work: callers hold it.
    VadResult runChunk(std::span<const float> chunk, const VadState& state);
    std::shared_ptr<platform::ml::MLFeatureProvider> predict(
        const platform::ml::MLFeatureProvider& input);
    // Runs the chunks of 4096 samples in order from zero state, handing each result on.
    template <typename Consumer>
    void forEachChunk(std::span<const float> samples, Consumer&& consume);
    std::vector<VadSegment> segmentsOf(std::span<const float> probabilities,
                                       std::int64_t totalSamples,
                                       const VadSegmentationConfig& config) const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_{"VadManager"};
    const VadConfig config_;
    AudioConverter audioConverter_;
    ANEMemoryOptimizer memoryOptimizer_;
    std::shared_ptr<platform::ml::MLModel> vadModel_;
    // A chunk shorter than 4096 samples, brought to 4096.
    std::vector<float> paddedChunk_;
};

}  // namespace sonavex
