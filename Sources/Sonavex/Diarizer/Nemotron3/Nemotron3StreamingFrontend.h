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
// frames from the next chunk's left context on are kept. One caller at a time.
class Nemotron3StreamingFrontend {
  public:
    // What the stream holds, apart from its mel calculator: enough to undo a series of calls.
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
    // Puts back a position taken earlier from this front end.
    void restore(const Position& position) { position_ = position; }

    void appendAudio(std::span<const float> samples);

    // Computes the frames the samples so far complete; with `final`, every frame that touches
    // the received audio (zeros past its end), as a whole-recording analysis would.
    void computeMel(bool final);

    // Whether nextChunk(final) would give a chunk; computes the frames it needs, nothing more.
    bool hasChunk(bool final);
    // The next chunk whose core and whole right context exist, or, with `final`, the next
    // core with what right context exists; none otherwise.
    std::optional<Nemotron3Chunk> nextChunk(bool final);

  private:
    Nemotron3Config config_;
    AudioMelSpectrogram mel_;
    Position position_;
    std::vector<float> scratch_;
};

}  // namespace sonavex
