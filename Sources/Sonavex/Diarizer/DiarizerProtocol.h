#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Sonavex/Diarizer/DiarizerSpeaker.h"
#include "Sonavex/Diarizer/DiarizerTimeline.h"
#include "Sonavex/Diarizer/DiarizerTimelineRecords.h"

namespace sonavex {

// The contract of the engine's streaming end-to-end diarizers: each consumes audio, runs its
// model and publishes per-frame speaker probabilities into its own timeline, so that a caller
// drives any of them alike. What each requirement does inside belongs to the diarizer.
//
// Threads, the same for every diarizer: it is not an actor, and may be called from any thread.
// One lock of its own guards it through the whole of each call that reads or changes its
// state, so calls from several threads run one after the other, each seeing all of the one
// before; work on the caller's own samples alone (resampling) may come before the lock. The
// timeline has its own lock, only ever taken inside the diarizer's, never the other way round,
// so the timeline may be read from any thread, also while a call runs. A progress callback runs
// inside its call, under the lock: it must not call the diarizer.
class Diarizer {
  public:
    // Amount processed so far, total amount and chunks processed so far, as the diarizer counts
    // them.
    using ProgressCallback =
        std::function<void(std::int64_t processed, std::int64_t total, std::int64_t chunks)>;

    virtual ~Diarizer() = default;

    // The diarizer has its models and can process audio.
    virtual bool isAvailable() const = 0;
    // Model frames processed so far.
    virtual std::int64_t numFramesProcessed() const = 0;
    // The sample rate it consumes; none until known.
    virtual std::optional<std::int64_t> targetSampleRate() const = 0;
    // Model output frames per second; none until known.
    virtual std::optional<double> modelFrameHz() const = 0;
    // Speaker slots; none until known.
    virtual std::optional<std::int64_t> numSpeakers() const = 0;
    // The timeline it publishes into.
    virtual std::shared_ptr<DiarizerTimeline> timeline() const = 0;
    // Queues audio; the rate is the samples', none when they are at the target rate already.
    virtual void addAudio(std::span<const float> samples,
                          std::optional<double> sourceSampleRate) = 0;
    // Runs the model on the queued audio; none when nothing new was produced.
    virtual std::optional<DiarizerTimelineUpdate> process() = 0;
    // Queues and processes in one call.
    virtual std::optional<DiarizerTimelineUpdate> process(
        std::span<const float> samples, std::optional<double> sourceSampleRate) = 0;
    // Diarizes a whole recording and returns the timeline.
    virtual std::shared_ptr<DiarizerTimeline> processComplete(
        std::span<const float> samples, std::optional<double> sourceSampleRate,
        std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
        const ProgressCallback& progressCallback) = 0;
    // The same for an audio file.
    virtual std::shared_ptr<DiarizerTimeline> processComplete(
        const std::filesystem::path& audioFileURL, std::optional<bool> keepingEnrolledSpeakers,
        bool finalizeOnCompletion, const ProgressCallback& progressCallback) = 0;
    // Drops the queued audio and the model state and starts over.
    virtual void reset() = 0;
    // Releases the models and buffers.
    virtual void cleanup() = 0;
    // Runs a known speaker's audio and names the slot it lands in.
    virtual std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> audio,
                                                           std::optional<double> sourceSampleRate,
                                                           const std::optional<std::string>& name,
                                                           bool overwritingAssignedSpeakerName) = 0;
    // Flushes the remaining audio and finalizes the timeline.
    virtual std::optional<DiarizerTimelineUpdate> finalizeSession() = 0;
};

}  // namespace sonavex
