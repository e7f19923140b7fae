#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/Shared/LogMelFeatures.h"

namespace sonavex {

// The log-mel frames of a stream that arrives in pieces: exactly the frames, bit for bit, that
// AudioMelSpectrogram's centred analysis of the whole recording gives, however the samples are
// cut, each computed once.
//
// Geometry, with hop H, transform size N (half P = N / 2, integer division) and window W at
// offset O = (N - W) / 2 in the transform frame: frame t transforms the stream samples
// tH - P ... tH - P + N - 1, P zeros standing before the first sample; its window covers
// tH - P + O ... tH - P + O + W - 1, and pre-emphasis reads the sample before them. A finished
// stream of S samples has (S + 2P - W) / H + 1 frames (none for S = 0), the samples past its
// end read as zeros after pre-emphasis, as the whole analysis pads.
//
// Units: samples at the configuration's rate; frames frame-major, nMels values each (frame t,
// band m at t × nMels + m), handed out in order from frame 0.
//
// State as a value: everything a stream has accumulated is its `Position`, which the caller
// holds and hands to every call; copying it and putting the copy back undoes the calls since,
// and one calculator serves any number of streams. A position holds only the samples that the
// frames not yet taken read (one transform frame and the sample before it, and the samples of
// frames that are ready but not taken).
//
// Threads: the calculator's scratch serves one call at a time.
class StreamingLogMel {
  public:
    // When a frame counts as ready before the stream is finished.
    enum class Readiness {
        // Once the samples under its window are there: the earliest its values are known.
        window,
        // Once its whole transform frame is there, P samples past its centre.
        transformFrame,
    };

    struct Position {
        // The stream's samples from `firstSample` on (negative indices are the leading zeros).
        std::vector<float> samples;
        std::int64_t firstSample = 0;
        std::int64_t samplesReceived = 0;
        std::int64_t framesTaken = 0;
        bool finished = false;
    };

    // Throws AudioMelSpectrogramError for a configuration the analysis cannot honour.
    StreamingLogMel(const AudioMelSpectrogram::Configuration& configuration, Readiness readiness);

    // A new stream.
    Position start() const;
    // Makes `position` a new stream, keeping its storage.
    void reset(Position& position) const;

    // Adds samples to the stream. Throws std::logic_error once the stream is finished.
    void accept(Position& position, std::span<const float> samples) const;
    // Ends the stream: every frame of the whole recording becomes ready. Again: nothing.
    void finish(Position& position) const;

    // Frames counted from the start of the stream that can be taken: those the samples so far
    // determine, or every frame once the stream is finished. Never fewer than those taken.
    std::int64_t framesReady(const Position& position) const;
    std::int64_t bandCount() const { return bands_; }

    // Computes up to `count` of the ready frames not yet taken, appends them to `frames` and
    // returns how many it took.
    std::int64_t take(Position& position, std::int64_t count, std::vector<float>& frames);
    // take() of every ready frame.
    std::int64_t takeReady(Position& position, std::vector<float>& frames);

  private:
    // Drops the samples that no frame after the taken ones reads.
    void dropSpentSamples(Position& position) const;

    AudioMelSpectrogram melSpectrogram_;
    Readiness readiness_;
    std::int64_t hop_;
    std::int64_t halfTransform_;
    std::int64_t window_;
    // Stream samples from a frame's centre to the end of its window.
    std::int64_t windowReach_;
    std::int64_t bands_;
};

}  // namespace sonavex
