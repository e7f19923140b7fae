#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Diarizer/DiarizerProtocol.h"
#include "Sonavex/Diarizer/DiarizerTimeline.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDFeatureProvider.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDModel.h"
#include "Sonavex/ModelNames/ModelNamesLSEEND.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The streaming speaker diarizer on the recurrent LS-EEND model. Audio arrives in pieces (or as
// a whole recording or file), every complete chunk runs through the front end and the model,
// and each output frame that carries audio goes to the timeline as finalized: the first
// `convDelay` rows after every new stream are dropped, so timeline frame 0 is the first frame of
// audio. It also enrols a speaker: a short recording of one voice runs through the model, the
// slot it lands in is named, and the timeline restarts with the model's memory primed by it.
//
// Each call runs as one call of the front end (its position and recurrent state), with its own
// copy of the frame count, and commits them once it has succeeded: a run that fails (the model,
// the timeline, a progress callback) leaves the front end with its recurrent state, the timeline
// and the frame count as they were before the call, so the call can be repeated. One lock guards
// the diarizer for the whole of each call, so calls from several threads run one after the other;
// the front end, the model and the timeline guard themselves with locks of their own, only ever
// taken inside it. A progress callback runs under the lock.
class LSEENDDiarizer final : public Diarizer {
  public:
    // No model; a timeline with the given settings or, without them, one slot of 0.1 s.
    explicit LSEENDDiarizer(std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);
    // Attaches the model: the timeline takes its slot count and frame duration, whatever the
    // settings say. Throws the front end's error for a model it cannot serve.
    explicit LSEENDDiarizer(std::shared_ptr<LSEENDModel> model,
                            std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);
    // Loads the variant's model from the default cache folder on the CPU, then attaches it.
    LSEENDDiarizer(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                   std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);

    // Attaches a model to this diarizer and starts a new stream on a new timeline.
    void initialize(std::shared_ptr<LSEENDModel> model);
    // Loads (the progress handler is never called; the lock is taken only to attach) and
    // attaches.
    void initialize(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                    const std::optional<std::filesystem::path>& cacheDirectory,
                    platform::ml::MLComputeUnits computeUnits,
                    const DownloadProgressHandler& progressHandler = {});

    bool isAvailable() const override;
    // The timeline's finalized frames.
    std::int64_t numFramesProcessed() const override;
    std::optional<std::int64_t> targetSampleRate() const override;
    std::optional<double> modelFrameHz() const override;
    std::optional<std::int64_t> numSpeakers() const override;
    std::shared_ptr<DiarizerTimeline> timeline() const override;
    DiarizerTimelineConfig timelineConfig() const;
    // Output frames sent through the model since the stream began.
    std::int64_t framesFedToModel() const;
    bool isFinalized() const;

    // Queues the samples and computes their mel frames. Empty samples do nothing, even without
    // a model; otherwise LSEENDError::notInitialized without one, and the converter's error
    // (nothing queued) for a source rate it cannot convert.
    void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
    // Runs every ready chunk and hands the rows to the timeline at once; none when no row came.
    std::optional<DiarizerTimelineUpdate> process() override;
    std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                  std::optional<double> sourceSampleRate) override;
    // Diarizes a whole recording as a new stream and returns the timeline. Without
    // `keepingEnrolledSpeakers` the speakers are kept exactly when the timeline has no segments
    // (as right after an enrollment). Without `finalizeOnCompletion` the recording's tail stays
    // in the front end for finalizeSession(). Progress: samples of the chunks done, samples of
    // the chunks ready when the run began, chunks done.
    std::shared_ptr<DiarizerTimeline> processComplete(
        std::span<const float> samples, std::optional<double> sourceSampleRate,
        std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
        const ProgressCallback& progressCallback) override;
    std::shared_ptr<DiarizerTimeline> processComplete(
        const std::filesystem::path& audioFileURL, std::optional<bool> keepingEnrolledSpeakers,
        bool finalizeOnCompletion, const ProgressCallback& progressCallback) override;
    // A new stream with the same model; the timeline loses its speakers.
    void reset() override;
    // Detaches the model; the timeline and its contents stay.
    void cleanup() override;
    // Closes the running stream, runs the voice through the model and names the slot it lands
    // in (a free slot before one already taken; with a name, only named slots count as taken).
    // On success the timeline is emptied (speakers kept) and the model stays primed with the
    // voice. None when the voice made no finalized segment, when its slot carries a name and
    // overwriting is off, or when the timeline names no speaker: the stream then goes on as if
    // nothing had happened, as it does when a step throws.
    std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> audio,
                                                   std::optional<double> sourceSampleRate,
                                                   const std::optional<std::string>& name,
                                                   bool overwritingAssignedSpeakerName) override;
    // Pushes the stream's tail out with silence, hands it to the timeline and finalizes it; none
    // when already finalized.
    std::optional<DiarizerTimelineUpdate> finalizeSession() override;

  private:
    void attach(std::shared_ptr<LSEENDModel> model);
    // The public calls of the same names, with the lock held.
    void addAudioLocked(std::span<const float> samples, std::optional<double> sourceSampleRate);
    std::optional<DiarizerTimelineUpdate> processLocked();
    void requireModel() const;
    std::int64_t samplesPerChunk() const;
    // Takes every chunk the front end emits through the model and returns the rows that carry
    // audio. With `recordFrames` the warm-up rows follow `framesFed`, the call's copy of
    // framesFedToModel, which it moves on.
    std::vector<float> runReadyChunks(std::int64_t& framesFed, bool recordFrames,
                                      const ProgressCallback& progressCallback);
    // Hands the rows to the timeline as finalized; none for no rows.
    std::optional<DiarizerTimelineUpdate> publish(std::vector<float> rows);
    // Queues a whole recording at the model's rate in pieces, its mel frames computed as they
    // come, so that only its mel frames are held.
    void queueRecording(std::span<const float> samples);
    std::shared_ptr<DiarizerTimeline> processRecording(std::span<const float> samples,
                                                       std::optional<bool> keepingEnrolledSpeakers,
                                                       bool finalizeOnCompletion,
                                                       const ProgressCallback& progressCallback);

    mutable std::mutex mutex_;
    std::shared_ptr<LSEENDModel> model_;
    std::shared_ptr<LSEENDFeatureProvider> session_;
    std::shared_ptr<DiarizerTimeline> timeline_;
    bool isAvailable_ = false;
    std::optional<std::int64_t> targetSampleRate_;
    std::optional<double> modelFrameHz_;
    std::optional<std::int64_t> numSpeakers_;
    std::int64_t framesFedToModel_ = 0;
    DiarizerTimelineConfig timelineConfig_;
    bool finalized_ = false;
    AppLogger logger_{"LSEENDDiarizer"};
};

}  // namespace sonavex
