#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace talvoro::kit {

// Loudness and pauses of mono audio, for judging whether a capture holds sound and for
// cutting a long dictation at a pause. Levels are RMS values of windows of a twentieth of a
// second (sampleRate / 20 samples, or 1 below 40 Hz). Pure functions: no state, any thread.
class AudioAnalysis {
  public:
    AudioAnalysis() = delete;

    // Where to cut: `offset` samples from the start of the analysed audio, in a pause of
    // `pause` seconds (0 for a forced cut).
    struct Split {
        std::int64_t offset = 0;
        double pause = 0;
        bool operator==(const Split&) const = default;
    };

    // The level of every full window, in order; a partial window at the end is left out.
    static std::vector<float> windowLevels(std::span<const float> samples, int sampleRate);

    // The loudest window's level, a partial last window counting as a window of its own
    // length; 0 without samples.
    static float peakWindowRMS(std::span<const float> samples, int sampleRate);

    // The level under which a window counts as quiet: a tenth of the 90th-percentile level,
    // never under 0.006 (about -44 dBFS), which is also the answer without levels.
    static float quietLevel(std::span<const float> levels);

    // The best place to cut: the middle of the longest pause of at least `minPause` seconds
    // that starts at or after `earliest` seconds and ends before the audio does (the earliest
    // of equally long ones). Without one, and only when `force` is set and there are more
    // than 4 windows, the middle of the longest quietest stretch of the second half.
    static std::optional<Split> splitPoint(std::span<const float> samples, double earliest,
                                           double minPause, bool force, int sampleRate);

    // Samples per window at the rate.
    static std::int64_t windowSize(int sampleRate);
};

}  // namespace talvoro::kit
