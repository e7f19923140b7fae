#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Chunk.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Models.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Results.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StateUpdater.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StreamingFrontend.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StreamingState.h"
#include "Sonavex/Shared/DoubleBufferedState.h"

namespace sonavex {

// The Nemotron 3 end-to-end diarizer: 16 kHz mono audio in, 8 speakers' activity
// probabilities at 10 ms out, for a whole recording (optionally skipping what a speech mask
// marks silent), for a stream fed in pieces, or for chunks the caller cuts. It takes no lock:
// one caller at a time. Every call runs its chunks on the working buffer of the speaker cache
// and FIFO and on a copy of the front end's position, and commits both only when it succeeds.
class Nemotron3Diarizer {
  public:
    // Seconds spent by the last whole-recording run, stage by stage.
    struct PipelineProfile {
        double melSeconds = 0;
        double chunkSliceSeconds = 0;
        double inferenceSeconds = 0;
        double inputPrepSeconds = 0;
        double predictSeconds = 0;
        double readbackSeconds = 0;
        double stateUpdateSeconds = 0;
        double outputAppendSeconds = 0;
        double totalSeconds = 0;
        std::int64_t chunkCount = 0;
        std::int64_t skippedChunks = 0;
    };

    // frameCount rows of numSpeakers probabilities, one per 10 ms from the recording's start.
    struct Probabilities {
        std::vector<float> probabilities;
        std::int64_t frameCount = 0;
    };

    // Nemotron3Error::invalidState for a configuration out of range or whose geometry is not
    // the one the models were built for.
    Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models);

    const Nemotron3Config& config() const { return config_; }
    // Output frames the stream has returned since the last reset.
    std::int64_t streamedFrameCount() const { return streamedFrameCount_; }
    const PipelineProfile& lastProfile() const { return lastProfile_; }

    // An empty state and stream, open again; lastProfile stays.
    void reset();

    // The whole recording, from a reset. `speechMask` holds one flag per 10 ms mel frame
    // (missing flags are silence): a chunk whose core holds no speech is not run and gives
    // zeros. Errors of the models and the update pass through; nothing is returned then and
    // lastProfile keeps its value.
    Probabilities processComplete(std::span<const float> samples,
                                  const std::optional<std::vector<bool>>& speechMask = {});

    // Adds samples to the stream. Nemotron3Error::invalidState, nothing added, once the stream
    // is finished (until reset).
    void appendAudio(std::span<const float> samples);
    // The results of every chunk the stream completes, in order, in the diarizer's storage:
    // valid until its next call, which reuses it, so that a stream allocates nothing of its own
    // once it runs. A failure leaves the state, the stream and streamedFrameCount as they were
    // before the call, so that calling again gives every result.
    const std::vector<Nemotron3ChunkResult>& processBufferedAudio();
    // Finishes the stream and runs what remains, its last frames cut to the audio received, in
    // the same storage. Nothing on later calls until reset. A failure leaves everything as before
    // the call.
    const std::vector<Nemotron3ChunkResult>& finishStream();

    // One chunk the caller cut (features padded to chunkMelFrames frames, its valid mel frames
    // and its contexts in mel frames) against the current state, which it moves on; the stream
    // is not touched. Nemotron3Error::invalidState for a negative length or offsets outside the
    // chunk; a failure leaves the state as it was.
    Nemotron3ChunkResult step(std::span<const float> chunkFeatures, std::int64_t chunkMelLength,
                              std::int64_t leftOffsetMel, std::int64_t rightOffsetMel);

    // Each speaker's runs of frames strictly above `threshold` lasting at least
    // `minDurationSeconds`, ordered by start (equal starts in speaker order). Reads no more
    // frames than `probabilities` holds; none when frameSeconds is not positive and finite.
    static std::vector<Nemotron3Segment> segments(std::span<const float> probabilities,
                                                  std::int64_t frameCount, std::int64_t numSpeakers,
                                                  float threshold, float frameSeconds,
                                                  float minDurationSeconds);

  private:
    using StateBuffers = DoubleBufferedState<Nemotron3StreamingState>;

    // Runs one chunk on `state`; the result is the updater's, valid until its next update.
    const Nemotron3ChunkResult& runChunk(Nemotron3StreamingState& state,
                                         std::span<const float> features, std::int64_t length,
                                         std::int64_t leftOffset, std::int64_t rightOffset,
                                         PipelineProfile* profile);
    // Runs every chunk the front end gives into results_ and commits the state, the front end's
    // position and the counters once all have run.
    const std::vector<Nemotron3ChunkResult>& runChunkLoop(bool final);

    Nemotron3Config config_;
    Nemotron3Models models_;
    Nemotron3StateUpdater updater_;
    StateBuffers state_;
    Nemotron3StreamingFrontend frontend_;
    bool streamFinished_ = false;
    std::int64_t streamedFrameCount_ = 0;
    PipelineProfile lastProfile_;
    // The copy of the front end's position a chunk loop works on.
    Nemotron3StreamingFrontend::Position workingPosition_;
    // The chunk the loop runs; its storage serves every chunk.
    Nemotron3Chunk chunk_;
    // What the stream calls return; its storage serves the next call.
    std::vector<Nemotron3ChunkResult> results_;
};

}  // namespace sonavex
