#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Chunk.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace sonavex {

// The Nemotron 3 streaming front end: 16 kHz samples in pieces of any size become exactly the
// log-mel frames a whole-recording analysis of the same samples gives (centred 400-sample
// windows, pre-emphasis 0.97 applied here, once per sample), computed once each and cut into
// chunks as soon as a core and its right context exist. Only one frame span of samples and the
// frames from the next chunk's left context on are kept. A series of chunks may work on a copy
// of the stream's position, which commit() swaps in once the series has succeeded. One caller
// at a time.
class Nemotron3StreamingFrontend {
  public:
    // What the stream holds, apart from its mel calculator.
    struct Position {
        std::vector<float> audio;
        // Stream index of audio's first sample.
        std::int64_t audioStart = 0;
        std::int64_t samplesReceived = 0;
        // Frame-major frames from melCacheStart on.
        std::vector<float> melCache;
        std::int64_t melCacheStart = 0;
        std::int64_t melFramesComputed = 0;
        // Core start of the next chunk, in mel frames.
        std::int64_t nextCoreMel = 0;
    };

    static constexpr float preemph = 0.97f;

    explicit Nemotron3StreamingFrontend(Nemotron3Config config);

    const Nemotron3Config& config() const { return config_; }
    const Position& position() const { return position_; }
    std::int64_t samplesReceived() const { return position_.samplesReceived; }
    std::int64_t melFramesComputed() const { return position_.melFramesComputed; }

    // Empties the buffers (keeping their storage) and zeroes every counter.
    void reset();
    // Makes a copy of the position, taken from this front end and moved on since, the stream's
    // position; `working` gets the storage of the one it replaces.
    void commit(Position& working) { std::swap(position_, working); }

    void appendAudio(std::span<const float> samples);

    // Computes the frames the samples so far complete; with `final`, every frame that touches
    // the received audio (zeros past its end), as a whole-recording analysis would. The forms
    // with a position work on that copy of the stream's.
    void computeMel(bool final) { computeMel(position_, final); }
    void computeMel(Position& position, bool final);

    // Whether nextChunk(final) would give a chunk; computes the frames it needs, nothing more.
    bool hasChunk(bool final) { return hasChunk(position_, final); }
    bool hasChunk(Position& position, bool final);
    // The next chunk whose core and whole right context exist, or, with `final`, the next
    // core with what right context exists; none otherwise.
    std::optional<Nemotron3Chunk> nextChunk(bool final) { return nextChunk(position_, final); }
    std::optional<Nemotron3Chunk> nextChunk(Position& position, bool final);

  private:
    Nemotron3Config config_;
    AudioMelSpectrogram mel_;
    Position position_;
    std::vector<float> scratch_;
};

}  // namespace sonavex
