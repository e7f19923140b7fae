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
// and the frames from the next chunk's left context on are kept. A series of chunks may work on
// a copy of the stream's position, which commit() swaps in once the series has succeeded. One
// caller at a time.
class Nemotron3StreamingFrontend {
  public:
    // What the stream holds, apart from its mel calculator.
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
    // Makes a copy of the position, taken from this front end and moved on since, the stream's
    // position; `working` gets the storage of the one it replaces.
    void commit(Position& working) { std::swap(position_, working); }

    void appendAudio(std::span<const float> samples);

    // Computes the frames the samples so far complete; with `final`, ends the stream and
    // computes every frame that touches the received audio (zeros past its end), as a
    // whole-recording analysis would. No audio may follow a final call. The forms with a
    // position work on that copy of the stream's.
    void computeMel(bool final) { computeMel(position_, final); }
    void computeMel(Position& position, bool final);

    // Whether nextChunk(final) would give a chunk; computes the frames it needs, nothing more.
    bool hasChunk(bool final) { return hasChunk(position_, final); }
    bool hasChunk(Position& position, bool final);
    // The next chunk whose core and whole right context exist, or, with `final`, the next
    // core with what right context exists; none otherwise.
    std::optional<Nemotron3Chunk> nextChunk(bool final);
    // The same chunk from a copy of the stream's position, written into `chunk`, whose storage
    // serves chunk after chunk; false, `chunk` untouched, when there is none.
    bool nextChunk(Position& position, bool final, Nemotron3Chunk& chunk);

  private:
    // Computes the frames the position needs and gives the window of its next chunk, as
    // nextChunk would cut it; none when there is no chunk.
    std::optional<ContextWindowPlanner::Window> readyWindow(Position& position, bool final);

    Nemotron3Config config_;
    ContextWindowPlanner planner_;
    StreamingLogMel mel_;
    Position position_;
};

}  // namespace sonavex
