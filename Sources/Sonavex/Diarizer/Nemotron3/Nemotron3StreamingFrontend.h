#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Chunk.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"
#include "Sonavex/Shared/ContextWindowPlanner.h"
#include "Sonavex/Shared/StreamingLogMel.h"

namespace sonavex {

// The Nemotron 3 streaming front end: 16 kHz samples in pieces of any size become exactly the
// log-mel frames a whole-recording analysis of the same samples gives (the default analysis of
// AudioMelSpectrogram: centred 400-sample windows, pre-emphasis 0.97), each computed once as
// soon as its whole transform frame has arrived, and cut into chunks (ContextWindowPlanner's
// windows) as soon as a core and its right context exist. Only the samples the next frames read
// and the frames from the next chunk's left context on are kept. One caller at a time.
class Nemotron3StreamingFrontend {
  public:
    // What the stream holds, apart from its mel calculator: enough to undo a series of calls.
    struct Position {
        // The samples and the frames computed from them (finished by a final call).
        StreamingLogMel::Position mel;
        // Frame-major frames from melCacheStart on.
        std::vector<float> melCache;
        std::int64_t melCacheStart = 0;
        // Core start of the next chunk, in mel frames.
        std::int64_t nextCoreMel = 0;
    };

    explicit Nemotron3StreamingFrontend(Nemotron3Config config);

    const Nemotron3Config& config() const { return config_; }
    const Position& position() const { return position_; }
    std::int64_t samplesReceived() const { return position_.mel.samplesReceived; }
    std::int64_t melFramesComputed() const { return position_.mel.framesTaken; }

    // Empties the buffers (keeping their storage) and zeroes every counter.
    void reset();
    // Puts back a position taken earlier from this front end.
    void restore(const Position& position) { position_ = position; }

    void appendAudio(std::span<const float> samples);

    // Computes the frames the samples so far complete; with `final`, ends the stream and
    // computes every frame that touches the received audio (zeros past its end), as a
    // whole-recording analysis would. No audio may follow a final call.
    void computeMel(bool final);

    // Whether nextChunk(final) would give a chunk; computes the frames it needs, nothing more.
    bool hasChunk(bool final);
    // The next chunk whose core and whole right context exist, or, with `final`, the next
    // core with what right context exists; none otherwise.
    std::optional<Nemotron3Chunk> nextChunk(bool final);

  private:
    Nemotron3Config config_;
    ContextWindowPlanner planner_;
    StreamingLogMel mel_;
    Position position_;
};

}  // namespace sonavex
