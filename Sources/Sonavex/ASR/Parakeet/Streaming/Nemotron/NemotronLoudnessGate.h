#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sonavex {

// The multilingual streaming transducer's loudness gate: after a run of quiet chunks it skips
// decoding altogether, so long silences cost one root-mean-square pass per chunk. A chunk is
// quiet when it has no samples or its root mean square is below the threshold; equal is loud.

// The threshold a value of "SONAVEX_VAD_RMS_THRESHOLD" gives: the whole text read as a number
// (C-locale notation, no white space) lying strictly between 0 and 1; else 0, the gate off.
float vadRmsThreshold(const std::optional<std::string>& value);

// The quiet chunks in a row that a value of "SONAVEX_VAD_HANGOVER_CHUNKS" lets through before
// the gate skips: a decimal integer (an optional "+" or "-", then digits, within 64 bits) of at
// least 1; else 2.
std::int64_t vadHangoverChunks(const std::optional<std::string>& value);

// The gate's switches. The default is the gate off.
struct NemotronLoudnessGateSwitches {
    float rmsThreshold = 0;
    std::int64_t hangoverChunks = 2;

    // The process's switches: both variables read once, at the first call, from any thread.
    static const NemotronLoudnessGateSwitches& fromEnvironment();
};

// Whether the samples are quiet against the threshold: none at all, or a root mean square
// below it. Samples holding a NaN or an infinity are loud.
bool isQuiet(std::span<const float> samples, float rmsThreshold);

// What the gate makes of one chunk. A skipped chunk is decoded by nobody: the stream counts it
// and moves its frame base past it by `skippedFrames` 80 ms encoder frames.
struct NemotronGateVerdict {
    bool skip = false;
    std::int64_t skippedFrames = 0;
};

// The gate with its count of quiet chunks in a row, which carries over from chunk to chunk. A
// value: the stream copies it to put the count back when a chunk fails.
class NemotronLoudnessGate {
  public:
    static constexpr std::int64_t samplesPerFrame = 1280;

    explicit NemotronLoudnessGate(NemotronLoudnessGateSwitches switches = {})
        : switches_(switches) {}

    // On only with a positive threshold; when off the gate never counts nor skips.
    bool isOn() const { return switches_.rmsThreshold > 0; }

    // Judges the chunk and counts it: a loud one ends the quiet run and is decoded; a quiet one
    // lengthens the run and is skipped once the run reaches the hangover.
    NemotronGateVerdict judge(std::span<const float> chunk);

    // Whether the next chunk may be prepared ahead: always with the gate off, else only when it
    // is loud, whatever the quiet run (a quiet chunk may well be skipped).
    bool admitsPrefetch(std::span<const float> nextChunk) const;

    std::int64_t consecutiveQuietChunks() const { return consecutiveQuietChunks_; }

  private:
    NemotronLoudnessGateSwitches switches_;
    std::int64_t consecutiveQuietChunks_ = 0;
};

}  // namespace sonavex
