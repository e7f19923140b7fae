#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Sonavex/Diarizer/DiarizerProtocol.h"
#include "Sonavex/Diarizer/DiarizerTimeline.h"
#include "Sonavex/Diarizer/Sortformer/SortformerChunkCutter.h"
#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"
#include "Sonavex/Diarizer/Sortformer/SortformerMelStream.h"
#include "Sonavex/Diarizer/Sortformer/SortformerModels.h"
#include "Sonavex/Diarizer/Sortformer/SortformerStateUpdater.h"
#include "Sonavex/Diarizer/Sortformer/SortformerStreamingState.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/DoubleBufferedState.h"

namespace sonavex {

// The streaming speaker diarizer on the Sortformer main model: 16 kHz audio in pieces of any
// size (other rates resampled) becomes log-mel frames as it arrives, complete chunks run through
// the model with the speaker cache and FIFO, and each chunk's final and provisional per-frame
// probabilities go to the timeline, which makes the segments. It also diarizes whole recordings
// and enrols named speakers from sample audio.
//
// One lock guards the diarizer for the whole of each public call; the timeline's own lock is only
// ever taken inside it. A pass of chunks and a whole recording run on the working buffer of the
// speaker cache and FIFO, and on a cursor of their own over the mel frames; both are committed
// together with the timeline's update, so a failure (a model error, cancellation between chunks)
// changes nothing and the call can be repeated. When a stream is finalized, its last frames make
// a chunk with the right context there is, so that every frame of the audio is diarized once.
class SortformerDiarizer final : public Diarizer {
  public:
    explicit SortformerDiarizer(
        SortformerConfig config = SortformerConfig::defaultConfig(),
        const DiarizerTimelineConfig& timelineConfig = DiarizerTimelineConfig::sortformerDefault());

    // Loads the main model (compute units chosen when none are given); its errors pass through
    // and leave the diarizer as it was. Starts an empty stream.
    void initialize(const std::filesystem::path& mainModelPath,
                    std::optional<platform::ml::MLComputeUnits> computeUnits = std::nullopt);
    // Adopts loaded models and starts an empty stream.
    void initialize(SortformerModels models);

    const SortformerConfig& config() const { return config_; }
    // A copy of the speaker cache and FIFO.
    SortformerStreamingState state() const;

    bool isAvailable() const override;
    std::int64_t numFramesProcessed() const override;
    std::optional<std::int64_t> targetSampleRate() const override;
    std::optional<double> modelFrameHz() const override;
    std::optional<std::int64_t> numSpeakers() const override;
    std::shared_ptr<DiarizerTimeline> timeline() const override;

    // Resamples (before the lock) and buffers; audio after finalizeSession() is dropped with a
    // warning once per stream. The converter's errors pass through, nothing buffered.
    void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
    // Runs every chunk that is ready and publishes it; none when no final frame came.
    // SortformerError::notInitialized without models.
    std::optional<DiarizerTimelineUpdate> process() override;
    std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                  std::optional<double> sourceSampleRate) override;
    // The whole recording in one run, to its last frame, the timeline rebuilt from it (finalized
    // when asked). With
    // `keepingEnrolledSpeakers` absent, the state and speakers are kept only when the stream is
    // untouched. Progress: samples covered, total samples, chunks done.
    std::shared_ptr<DiarizerTimeline> processComplete(
        std::span<const float> samples, std::optional<double> sourceSampleRate,
        std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
        const ProgressCallback& progressCallback) override;
    std::shared_ptr<DiarizerTimeline> processComplete(
        const std::filesystem::path& audioFileURL, std::optional<bool> keepingEnrolledSpeakers,
        bool finalizeOnCompletion, const ProgressCallback& progressCallback) override;
    // A new stream with a new state; the models stay.
    void reset() override;
    // Releases the models and empties the state; processing fails until initialized again.
    void cleanup() override;
    // Runs the sample through the stream and names the slot the model put it in; none (with a
    // warning) for an empty or too short sample, no speech, or a slot already named when not
    // overwriting. The sample stays in the streaming state; the timeline keeps only the speakers
    // it had and the enrolled one, without segments, and the stream starts anew.
    std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> audio,
                                                   std::optional<double> sourceSampleRate,
                                                   const std::optional<std::string>& name,
                                                   bool overwritingAssignedSpeakerName) override;
    // Closes the stream, runs its last frames with the right context there is, publishes what is
    // left (the last provisional frames as final) and finalizes the timeline; none when already
    // finalized.
    std::optional<DiarizerTimelineUpdate> finalizeSession() override;

  private:
    using StateBuffers = DoubleBufferedState<SortformerStreamingState>;

    // What a pass of chunks produced on the working state: the probabilities, where the cutter's
    // cursor and the chunk index stand after it, and the state parts it changed.
    struct Pass {
        std::vector<float> finalized;
        std::vector<float> tentative;
        std::int64_t cursor = 0;
        std::int64_t chunkIndex = 0;
        StateBuffers::Parts changed = 0;
    };

    std::vector<float> normalizeSamples(std::span<const float> samples,
                                        std::optional<double> sourceSampleRate) const;
    void validateConfigMatch(const SortformerModels& models) const;
    void adoptLocked(SortformerModels models);
    void intakeLocked(std::span<const float> samples);
    void resetMelStreamLocked();
    void resetBuffersLocked(bool keepingSpeakers);
    // Runs every chunk the cutter gives (with `closed`, the stream's last frames too) on the
    // working state; nothing is committed.
    Pass runPassLocked(bool closed);
    void commitLocked(const Pass& pass);
    std::optional<DiarizerTimelineUpdate> processLocked(bool updateTimeline);
    void requireModelsLocked() const;
    // Runs one chunk through the model and the state update.
    StreamingUpdateResult runChunk(SortformerStreamingState& state, std::span<const float> chunk,
                                   std::int64_t chunkLength, std::int64_t leftContext,
                                   std::int64_t rightContext) const;

    mutable std::mutex mutex_;
    std::shared_ptr<DiarizerTimeline> timeline_;
    StateBuffers state_;
    std::int64_t numFramesProcessed_ = 0;
    bool finalized_ = false;
    const SortformerConfig config_;
    AppLogger logger_{"SortformerDiarizerPipeline"};
    SortformerStateUpdater stateUpdater_;
    std::optional<SortformerModels> models_;
    SortformerMelStream melStream_;
    SortformerChunkCutter cutter_;
    std::int64_t diarizerChunkIndex_ = 0;
};

}  // namespace sonavex
